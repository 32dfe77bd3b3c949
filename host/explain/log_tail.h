// Reading what the plug-in's diagnostic log gained during one event: the host remembers
// how far it has read the file and takes the rest after each event.
//
// The plug-in empties its log at every start-up; the host says so with restart() right
// before it starts the plug-in. Until the first restart() nothing is read, so a log left
// in the folder by an earlier run is never taken for this one's. What the host reads is
// this run's whole log only while the file is a regular file that the start-up rewrote
// and that was never emptied or replaced since; otherwise problem() says why not, unless
// the log is one an operator rotates (below).
//
// A rotated log is read on where the plug-in writes it: a file emptied in place from its
// start, a file renamed away to its end before the new file at the log's name, which is
// read from its start.
//
// The name is looked at whenever the open file gained nothing since the last look, and
// otherwise at most every 0.1 ms, as the plug-in itself looks at it: a file removed,
// renamed or replaced under a plug-in that goes on writing is noticed within that time.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <chrono>
#include <memory>
#include <sys/types.h>

class LogTail {
public:
    enum class Rotation {
        Problem,  // the log must stay this run's whole log
        Followed, // a long-running host: the operator may rotate it as any log
    };

    explicit LogTail(const QString &path, Rotation rotation = Rotation::Problem);

    // The log is about to be emptied and written from its start again.
    void restart();
    // Before an event: a file emptied in place since the last look is read from its start,
    // however much the event writes into it.
    void beforeEvent();
    // The bytes written since the last call; empty when the file is not there (yet).
    QByteArray takeNew();
    // Without reading: whether the file is still what a start-up made of it. Called after
    // the event of a start-up, it checks that the start-up rewrote the file.
    void check();

    // Whether the last takeNew() found the file emptied in place after the event began,
    // when what the event wrote may have gone with what stood before (to the copy that
    // logrotate's `copytruncate` makes).
    bool emptiedDuringEvent() const { return m_emptiedDuringEvent; }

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
        dev_t device = 0;
        ino_t inode = 0;
    };
    // A file being read, and how far.
    struct Reading {
        std::unique_ptr<QFile> file; // null until opened
        qint64 offset = 0;
        dev_t device = 0;
        ino_t inode = 0;
    };
    Stamp stamp() const;
    // False after noting the problem when the file cannot be this run's log.
    bool fileIsSound(const Stamp &now);
    void noteProblem(const QString &problem);
    // The open file renamed away and another regular file at the log's name: read on in
    // both until the new one gains something.
    void takeReplacement(const Stamp &now);
    bool openCurrent();
    QByteArray readOn(Reading &reading);

    QString m_path;
    Rotation m_rotation;
    Reading m_current;
    // The file renamed away, as long as the plug-in may still be writing into it.
    Reading m_replaced;
    bool m_reading = false;
    bool m_startUpChecked = true;
    bool m_writableAtStartUp = true;
    bool m_emptiedDuringEvent = false;
    std::chrono::steady_clock::time_point m_lastLook;
    QString m_problem;
};
