// Reads a file descriptor line by line through a fixed buffer, so that reading never
// holds more than one line and a chunk. Lines longer than the limit are handed over cut
// after limit + 1 bytes, for the caller to refuse.
#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

class LineReader {
public:
    // `beforeWaiting` runs before each read that may block, so that output written so far
    // can reach its reader while standard input is quiet.
    LineReader(int fd, int maxLineBytes, std::function<void()> beforeWaiting = {});

    // The next line without its line feed; false at the end of the input or on an error.
    bool readLine(QByteArray *line);

    bool failed() const { return !m_error.isEmpty(); }
    QString errorString() const { return m_error; }

private:
    bool fill();

    int m_fd;
    int m_maxLineBytes;
    std::function<void()> m_beforeWaiting;
    QByteArray m_buffer;
    int m_begin = 0;
    bool m_atEnd = false;
    QString m_error;
};
