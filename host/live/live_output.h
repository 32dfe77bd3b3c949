// What `vesk-host connect` prints on standard output, each as soon as it happens: the
// plug-in's calls as `run` prints them, with the time in place of the line, and what the
// live host does itself (ban lifts and bans put back, the server's refusals, the
// connection's state, what the full output queue dropped).
#pragma once

#include "host/io/console.h"
#include "host/session/call_output.h"

#include <QDateTime>
#include <QString>

#include <functional>

// What a refused retraction is called in the text form.
inline constexpr char retractionAction[] = "retraction of the message";

class LiveOutput {
public:
    // `calls`: the session's call output, which prints on `console`.
    LiveOutput(CallOutput &calls, Console &console, const QString &account);

    // Each thing told of, as the text form says it without the time, also goes to
    // `reports` with its kind ("lift", "refusal", "retraction", "ban", "connection",
    // "room", "drop") and room.
    void setReportSink(
        std::function<void(const QString &kind, const QString &room, const QString &line)> reports)
    {
        m_reports = std::move(reports);
    }

    void call(const QString &protocolId, const VeskProtocolCall &call);
    void lifted(const QString &room, const QString &jid);
    // `action` says in the text form what was refused: "kick", "ban", "lift". `nick` is
    // empty when the request concerned the room rather than an occupant.
    void refused(const QString &room, const QString &nick, const QString &condition,
                 const QString &action);
    // The room took back the message `id` of `nick` at the bot's request.
    void retracted(const QString &room, const QString &nick, const QString &id);
    // The room offers no message moderation: offending messages stay in it.
    void retractionUnavailable(const QString &room);
    // A timed ban that was gone from the room's list of banned addresses is in force
    // again, until `until` as before.
    void bannedAgain(const QString &room, const QString &jid, const QDateTime &until);
    // The retractions done and refused so far.
    int retracted() const { return m_retracted; }
    int retractionsRefused() const { return m_retractionsRefused; }
    // "connected", "lost", or "joined" with the room.
    void connection(const QString &state, const QString &room = QString());
    // A room's state for the bot changed: "joined" (in JSON Lines after the `connection`
    // "joined" that has always announced it), "left" with the cause, or "refused" with
    // the server's error condition.
    void room(const QString &state, const QString &room, const QString &condition = QString());
    // The bot joins `room` again as `nick` in `waitMs`, after `condition`.
    void rejoining(const QString &room, const QString &condition, int waitMs, const QString &nick);
    // A stanza of `kind` ("message", "kick", ...) to `room` was dropped from the full
    // output queue, the `total`-th so far.
    void dropped(const QString &kind, const QString &room, qint64 total);

private:
    void writeRoomLine(const QString &time, const QString &state, const QString &room,
                       const QString &condition);
    // Tells of one thing: to the report sink, and in the text form on the output (true).
    bool say(const QString &time, const QString &kind, const QString &room, const QString &said);
    void writeLine(const QByteArray &line);

    CallOutput &m_calls;
    Console &m_console;
    QString m_account;
    int m_retracted = 0;
    int m_retractionsRefused = 0;
    std::function<void(const QString &, const QString &, const QString &)> m_reports;
};

// Now, in UTC ISO 8601 with milliseconds.
QString currentTimeText();
