// Reading what the plug-in's diagnostic log gained during one event: the host remembers
// how far it has read the file and takes the rest after each event.
//
// The plug-in empties its log at every start-up; the host says so with restart() right
// before it starts the plug-in. Until the first restart() nothing is read, so a log left
// in the folder by an earlier run is never taken for this one's. What the host reads is
// this run's whole log only while the file is a regular file that the start-up rewrote
// and that never shrank; otherwise problem() says why not.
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
    // Without reading: whether the file is still what a start-up made of it. Called after
    // the event of a start-up, it checks that the start-up rewrote the file.
    void check();

    // Empty while what was taken is, as far as can be told, this run's whole log;
    // otherwise why not ("it is a folder, not a file"), the first reason found.
    QString problem() const { return m_problem; }

private:
    // The file as lstat(2) finds it.
    struct Stamp {
        bool exists = false;
        bool regular = false;
        const char *kind = ""; // "a folder", "a FIFO", ... where it is no regular file
        qint64 size = 0;
    };
    Stamp stamp() const;
    // False after noting the problem when the file cannot be this run's log.
    bool fileIsSound(const Stamp &now);
    void noteProblem(const QString &problem);

    QString m_path;
    QFile m_file;
    qint64 m_offset = 0;
    bool m_reading = false;
    bool m_startUpChecked = true;
    bool m_writableAtStartUp = true;
    QString m_problem;
};
