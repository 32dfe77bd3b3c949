// A recording of a live session as a transcript: every event the session hands to the
// plug-in, written as its line as it happens and flushed at once, so that a replay of
// the file does what the session did. The start-up is written as the protocol the
// plug-in finds, the settings in force, the start and the protocol announced again (as
// the live host announces it after the start-up); each change of the settings is a
// "settings" event holding every field's value; the end is a "quit".
#pragma once

#include "host/session/host_session.h"

#include <QByteArray>
#include <QFile>
#include <QString>

class TranscriptRecorder : public SessionObserver {
public:
    // Records into `path`; `protocol` is the one the events come through.
    TranscriptRecorder(const QString &path, const VeskPlugin &plugin, VeskSimProtocol &protocol);

    // Creates the file or empties it. False with `error` saying why it cannot be written.
    bool open(QString *error);

    // The settings changed at `time`: a "settings" event with every field's value.
    void settingsChanged(const QString &time);

    // A write that failed, and why; the recording stops there. Empty while it goes on.
    QString failure() const { return m_failure; }

    void eventBegins(const RoomEvent &event) override;
    void eventEnds() override {}

private:
    void write(const RoomEvent &event, const QString &time);

    QString m_path;
    const VeskPlugin &m_plugin;
    VeskSimProtocol &m_protocol;
    QFile m_file;
    QByteArray m_line;
    QString m_failure;
};
