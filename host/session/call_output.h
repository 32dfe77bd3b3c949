// Prints every call the plug-in makes on a protocol, as it happens: for a person (one
// line per call) or as JSON Lines (one object per call), and counts them for the
// summary.
#pragma once

#include "host/io/console.h"
#include "host/session/kick_stanza_reader.h"

#include "vesk_host.h"

#include <QByteArray>
#include <QString>

#include <functional>

// One call as it was printed (a line for a person or a JSON object, without the line
// feed), with the kick read from its stanza when it is one.
struct PrintedCall {
    QString protocolId;
    VeskProtocolCall call;
    bool isKick = false;
    KickStanza kick;
    QByteArray printed;
};

class CallOutput {
public:
    enum class Format { Text, Jsonl };

    CallOutput(Format format, Console &console);
    CallOutput(const CallOutput &) = delete;
    CallOutput &operator=(const CallOutput &) = delete;

    Format format() const { return m_format; }
    // The transcript line of the event being replayed; every call printed names it.
    void setLine(qint64 line) { m_line = line; }
    // Live rooms have no lines: a non-empty time (ISO 8601) is printed instead.
    void setTime(const QString &time) { m_time = time; }
    void write(const QString &protocolId, const VeskProtocolCall &call);
    // Every call goes to `listener` as well; with `printCalls` false it is not printed
    // on its own (an explanation prints it under its event).
    void setCallListener(std::function<void(const PrintedCall &)> listener, bool printCalls);
    // Prints what is not a call (an event's explanation, a summary) in order with them.
    void writeBlock(const QByteArray &bytes);

    // "events replayed: 3, replies and warnings written: 1, kicks sent: 1"; live rooms
    // are not replayed: `done` names what befell the events there ("handled").
    QString summary(qint64 events, QLatin1String done = QLatin1String("replayed")) const;

private:
    // Appends the call to the buffer, without a line feed. `kick`: the call's stanza read
    // as a kick, or null when it is no kick.
    void writeText(const QString &protocolId, const VeskProtocolCall &call, const KickStanza *kick);
    void writeJson(const QString &protocolId, const VeskProtocolCall &call, const KickStanza *kick);

    Format m_format;
    KickStanzaReader m_kickReader;
    Console &m_console;
    QByteArray m_buffer;
    std::function<void(const PrintedCall &)> m_listener;
    bool m_printCalls = true;
    qint64 m_line = 0;
    QString m_time;
    qint64 m_messages = 0;
    qint64 m_kicks = 0;
    qint64 m_otherStanzas = 0;
};
