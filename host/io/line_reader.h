// Reads a device line by line in bounded memory: a line longer than the limit is handed
// over cut short, still longer than the limit, for the caller to refuse.
#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>

#include <functional>

class LineReader {
public:
    // `beforeWaiting` runs before a read that may block, so that output written so far
    // can reach its reader while standard input is quiet.
    LineReader(QIODevice &device, int maxLineBytes, std::function<void()> beforeWaiting = {});

    // The next line without its line feed; false at the end of the input or on an error.
    bool readLine(QByteArray *line);

    bool failed() const { return !m_error.isEmpty(); }
    QString errorString() const { return m_error; }

private:
    QIODevice &m_device;
    std::function<void()> m_beforeWaiting;
    QByteArray m_buffer;
    QString m_error;
};
