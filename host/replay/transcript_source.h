// A transcript as the session's source of events. A file (or a pipe named as one) is
// checked whole before anything is replayed, and what is replayed is a copy of exactly
// what was checked; standard input is checked and replayed line by line as it arrives.
#pragma once

#include "host/session/host_session.h"

#include <QFile>
#include <QList>
#include <QString>
#include <QTemporaryFile>

class TranscriptSource {
public:
    // `path`: a file, or "-" for standard input. `fields`: the plug-in's settings page.
    TranscriptSource(const QString &path, const QList<VeskField> &fields);

    // Standard input too is read and checked whole before anything is replayed, as a file
    // is: for a transcript replayed more than once. Before open().
    void readWhole() { m_readWhole = true; }

    // Opens the transcript and checks a file whole. The exit status: Success, or after
    // reporting on the console why not, BadInput or OutputFailed (no copy could be kept).
    int open();
    // Hands every event to `session`, stopping at a bad line or once the output cannot
    // be written. The exit status: Success, BadInput after a bad line, OutputFailed.
    int replayInto(HostSession &session);

    // The events of a file, known once it is open; 0 for standard input.
    qint64 eventCount() const { return m_events; }
    // After a fork, in the new process: gives it a reading position of its own in the
    // copy checked, which the two processes would share otherwise. False when the copy
    // cannot be opened again (errno says why).
    bool readCopyAlone();

private:
    bool fromStdin() const { return m_path == QLatin1String("-"); }
    // Line by line as it arrives, not checked whole first.
    bool streaming() const { return fromStdin() && !m_readWhole; }
    QString shownName() const { return fromStdin() ? QStringLiteral("<stdin>") : m_path; }
    int checkIntoCopy();

    QString m_path;
    QList<VeskField> m_fields;
    QFile m_input;
    QTemporaryFile m_copy;
    qint64 m_events = 0;
    bool m_readWhole = false;
};
