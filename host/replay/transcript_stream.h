// A transcript read from a device as vesk-host reads it: line by line in bounded
// memory, each line checked by the transcript reader as it arrives.
#pragma once

#include "host/io/line_reader.h"
#include "host/replay/transcript_reader.h"

#include <QIODevice>
#include <QString>

#include <functional>

class TranscriptStream {
public:
    enum class Outcome { Event, End, Error };

    // `name` stands for the device in messages; `beforeWaiting` as for LineReader.
    TranscriptStream(QIODevice &device, const QString &name, const QList<VeskField> &settingsFields,
                     std::function<void()> beforeWaiting = {});

    // The next event, passing over blank lines. An Error leaves error() saying where
    // and what: "NAME:LINE: what is wrong" or "NAME: cannot read it: why".
    Outcome next(RoomEvent *event);
    QString error() const { return m_error; }

    // Every line read from here on, blank ones too, is also written to `copy` with a
    // line feed after it; a copy that cannot be written is an Error, and errno says why.
    void copyLinesTo(QIODevice *copy) { m_copy = copy; }
    bool copyFailed() const { return m_copyFailed; }
    // As TranscriptReader::checkOnly.
    void checkOnly() { m_reader.checkOnly(); }
    // As TranscriptReader::readChecked: for the copy that an earlier stream kept.
    void readChecked() { m_reader.readChecked(); }

private:
    QString m_name;
    LineReader m_lines;
    TranscriptReader m_reader;
    // The line being read, kept so that its buffer serves every line.
    QByteArray m_line;
    QIODevice *m_copy = nullptr;
    bool m_copyFailed = false;
    QString m_error;
};
