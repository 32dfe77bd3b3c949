// Prints every call the plug-in makes on a protocol, as it happens: for a person (one
// line per call) or as JSON Lines (one object per call), and counts them for the
// summary.
#pragma once

#include "host/kick_stanza.h"
#include "vesk_host.h"

#include <QByteArray>
#include <QString>

#include <cstdio>

class CallOutput {
public:
    enum class Format { Text, Jsonl };

    CallOutput(Format format, std::FILE *stream);
    ~CallOutput();
    CallOutput(const CallOutput &) = delete;
    CallOutput &operator=(const CallOutput &) = delete;

    // The transcript line of the event being replayed; every call printed names it.
    void setLine(int line) { m_line = line; }
    // Live rooms have no lines: a non-empty time (ISO 8601) is printed instead.
    void setTime(const QString &time) { m_time = time; }
    void write(const QString &protocolId, const VeskProtocolCall &call);
    // Hands what is buffered to the stream.
    void flush();

    // "events replayed: 3, replies and warnings written: 1, kicks sent: 1"
    QString summary(int eventsReplayed) const;

private:
    // `kick`: the call's stanza read as a kick, or null when it is no kick.
    void writeText(const QString &protocolId, const VeskProtocolCall &call, const KickStanza *kick);
    void writeJson(const QString &protocolId, const VeskProtocolCall &call, const KickStanza *kick);

    Format m_format;
    KickStanzaReader m_kickReader;
    std::FILE *m_stream;
    QByteArray m_buffer;
    int m_line = 0;
    QString m_time;
    int m_messages = 0;
    int m_kicks = 0;
    int m_otherStanzas = 0;
};
