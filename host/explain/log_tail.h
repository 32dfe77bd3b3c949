// Reading what the plug-in's diagnostic log gained during one event: the host remembers
// how far it has read the file and takes the rest after each event.
//
// The plug-in empties its log at every start-up; the host says so with restart() right
// before it starts the plug-in. Until the first restart() nothing is read, so a log left
// in the folder by an earlier run is never taken for this one's.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

class LogTail {
public:
    explicit LogTail(const QString &path);

    // The log is about to be emptied and written from its start again.
    void restart();
    // The bytes written since the last call; empty when the file is not there (yet).
    QByteArray takeNew();

private:
    QFile m_file;
    qint64 m_offset = 0;
    bool m_reading = false;
};
