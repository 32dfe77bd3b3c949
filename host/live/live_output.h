// What `vesk-host connect` prints on standard output, each as soon as it happens: the
// plug-in's calls as `run` prints them, with the time in place of the line, and what the
// live host does itself (ban lifts, the server's refusals, the connection's state, what
// the full output queue dropped).
#pragma once

#include "host/io/console.h"
#include "host/session/call_output.h"

#include <QString>

class LiveOutput {
public:
    // `calls`: the session's call output, which prints on `console`.
    LiveOutput(CallOutput &calls, Console &console, const QString &account);

    void call(const QString &protocolId, const VeskProtocolCall &call);
    void lifted(const QString &room, const QString &jid);
    // `action` says in the text form what was refused: "kick", "ban", "lift".
    void refused(const QString &room, const QString &nick, const QString &condition,
                 const QString &action);
    // "connected", "lost", or "joined" with the room.
    void connection(const QString &state, const QString &room = QString());
    // A stanza of `kind` ("message", "kick", ...) to `room` was dropped from the full
    // output queue, the `total`-th so far.
    void dropped(const QString &kind, const QString &room, qint64 total);

private:
    void writeLine(const QByteArray &line);

    CallOutput &m_calls;
    Console &m_console;
    QString m_account;
};

// Now, in UTC ISO 8601 with milliseconds.
QString currentTimeText();
