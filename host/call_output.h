// Prints every call the plug-in makes on a protocol, as it happens: for a person (one
// line per call) or as JSON Lines (one object per call), and counts them for the
// summary.
#pragma once

#include "host/console.h"
#include "host/kick_stanza_reader.h"

#include "vesk_host.h"

#include <QByteArray>
#include <QString>

class CallOutput {
public:
    enum class Format { Text, Jsonl };

    CallOutput(Format format, Console &console);
    CallOutput(const CallOutput &) = delete;
    CallOutput &operator=(const CallOutput &) = delete;

    // The transcript line of the event being replayed; every call printed names it.
    void setLine(qint64 line) { m_line = line; }
    // Live rooms have no lines: a non-empty time (ISO 8601) is printed instead.
    void setTime(const QString &time) { m_time = time; }
    void write(const QString &protocolId, const VeskProtocolCall &call);

    // "events replayed: 3, replies and warnings written: 1, kicks sent: 1"
    QString summary(qint64 eventsReplayed) const;

private:
    // `kick`: the call's stanza read as a kick, or null when it is no kick.
    void writeText(const QString &protocolId, const VeskProtocolCall &call, const KickStanza *kick);
    void writeJson(const QString &protocolId, const VeskProtocolCall &call, const KickStanza *kick);

    Format m_format;
    KickStanzaReader m_kickReader;
    Console &m_console;
    QByteArray m_buffer;
    qint64 m_line = 0;
    QString m_time;
    qint64 m_messages = 0;
    qint64 m_kicks = 0;
    qint64 m_otherStanzas = 0;
};
