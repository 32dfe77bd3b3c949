/*
 * Turns what happens during a live session into output lines, in one of two forms. An event method
 * takes the time, builds its sentence and hands it to say(), which passes it to the report sink
 * and, in the text format, also prints it. When say() returns true the event is finished; when it
 * returns false the method builds a one-line JSON object piece by piece and prints it with
 * writeLine(). The plug-in's calls take another path, through the shared CallOutput, whose format
 * also decides which form the events take.
 */
#include "host/live/live_output.h"

#include "host/io/json_text.h"

#include <QDateTime>

// Both the event lines here and the time given to CallOutput come from this function, so calls and
// events carry timestamps of one form and can be put in order together.
QString currentTimeText() { return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs); }

LiveOutput::LiveOutput(CallOutput &calls, Console &console, const QString &account)
    : m_calls(calls)
    , m_console(console)
    , m_account(account)
{}

void LiveOutput::call(const QString &protocolId, const VeskProtocolCall &call)
{
    // The time has to be set before write(), or the call would go out with the time of the call
    // before it.
    m_calls.setTime(currentTimeText());
    m_calls.write(protocolId, call);
    // CallOutput prints on the same console, so flushing here makes the call appear at once and
    // keeps it in order with the event lines, which flush themselves in writeLine().
    m_console.flush();
}

void LiveOutput::lifted(const QString &room, const QString &jid)
{
    const QString time = currentTimeText();
    // The sentence begins with a space, or with a colon in other methods, because say() joins it
    // straight onto the account name.
    if (say(time, QStringLiteral("lift"), room,
            QStringLiteral(" lifts the ban of ") + jid + QStringLiteral(" in ") + room))
        return;
    QByteArray line("{\"time\":");
    appendJsonString(line, time);
    line.append(",\"action\":\"lifted\",\"room\":");
    appendJsonString(line, room);
    line.append(",\"jid\":");
    appendJsonString(line, jid);
    line.append('}');
    writeLine(line);
}

void LiveOutput::refused(const QString &room, const QString &nick, const QString &condition,
                         const QString &action)
{
    // Counted before anything is printed, since the text form returns early below. The comparison
    // is with the shared constant, so a caller has to pass exactly that wording for the refusal to
    // count as a retraction; other actions leave the counter alone.
    if (action == QLatin1String(retractionAction))
        ++m_retractionsRefused;
    const QString time = currentTimeText();
    if (say(time, QStringLiteral("refusal"), room,
            QStringLiteral(": the server refused the ") + action +
                (nick.isEmpty() ? QString() : QStringLiteral(" of ") + nick) +
                QStringLiteral(" in ") + room + QStringLiteral(": ") + condition))
        return;
    // The JSON form carries the condition but not the action, and an empty nick is written as an
    // empty string rather than left out, so the set of keys stays the same.
    QByteArray line("{\"time\":");
    appendJsonString(line, time);
    line.append(",\"action\":\"refused\",\"room\":");
    appendJsonString(line, room);
    line.append(",\"nick\":");
    appendJsonString(line, nick);
    line.append(",\"condition\":");
    appendJsonString(line, condition);
    line.append('}');
    writeLine(line);
}

void LiveOutput::retracted(const QString &room, const QString &nick, const QString &id)
{
    // Raised ahead of say(), so that the count is the same in both output formats.
    ++m_retracted;
    const QString time = currentTimeText();
    if (say(time, QStringLiteral("retraction"), room,
            QStringLiteral(" retracts the message ") + id + QStringLiteral(" of ") + nick +
                QStringLiteral(" in ") + room))
        return;
    QByteArray line("{\"time\":");
    appendJsonString(line, time);
    line.append(",\"action\":\"retracted\",\"room\":");
    appendJsonString(line, room);
    line.append(",\"nick\":");
    appendJsonString(line, nick);
    line.append(",\"id\":");
    appendJsonString(line, id);
    line.append('}');
    writeLine(line);
}

void LiveOutput::retractionUnavailable(const QString &room)
{
    const QString time = currentTimeText();
    if (say(time, QStringLiteral("retraction"), room,
            QStringLiteral(": ") + room +
                QStringLiteral(" offers no message moderation: offending messages stay in it")))
        return;
    // Shares the sink kind "retraction" with successful retractions, but in JSON the action is
    // "retraction" with a state, against "retracted" for a message taken back.
    QByteArray line("{\"time\":");
    appendJsonString(line, time);
    line.append(",\"action\":\"retraction\",\"room\":");
    appendJsonString(line, room);
    line.append(",\"state\":\"unavailable\"}");
    writeLine(line);
}

void LiveOutput::bannedAgain(const QString &room, const QString &jid, const QDateTime &until)
{
    const QString time = currentTimeText();
    // Converted to UTC so that the end of the ban can be compared directly with the line's own
    // time, whatever time zone the caller's value is in.
    const QString untilText = until.toUTC().toString(Qt::ISODateWithMs);
    if (say(time, QStringLiteral("ban"), room,
            QStringLiteral(" bans ") + jid + QStringLiteral(" in ") + room +
                QStringLiteral(" again until ") + untilText +
                QStringLiteral(": the ban was gone from the room")))
        return;
    QByteArray line("{\"time\":");
    appendJsonString(line, time);
    line.append(",\"action\":\"banned_again\",\"room\":");
    appendJsonString(line, room);
    line.append(",\"jid\":");
    appendJsonString(line, jid);
    line.append(",\"until\":");
    appendJsonString(line, untilText);
    line.append('}');
    writeLine(line);
}

// Any state other than "joined" and "lost" is worded as connected in the text form, while JSON
// writes the state as given.
void LiveOutput::connection(const QString &state, const QString &room)
{
    const QString time = currentTimeText();
    // A room joined is told of as the room's event.
    const QString kind =
        state == QLatin1String("joined") ? QString() : QStringLiteral("connection");
    // An empty kind keeps say() from calling the report sink. room() has already reported the join
    // when it calls this method, so a kind here would tell the sink of one join twice.
    if (say(time, kind, room,
            state == QLatin1String("joined") ? QStringLiteral(" joined ") + room
            : state == QLatin1String("lost") ? QStringLiteral(" lost the connection to the server")
                                             : QStringLiteral(" connected to the server")))
        return;
    QByteArray line("{\"time\":");
    appendJsonString(line, time);
    line.append(",\"action\":\"connection\",\"state\":");
    appendJsonString(line, state);
    // The room key is left out when there is no room, as for a plain connect or loss of the
    // server.
    if (!room.isEmpty()) {
        line.append(",\"room\":");
        appendJsonString(line, room);
    }
    line.append('}');
    writeLine(line);
}

// Anything but "joined" and "left" is worded as a failed join. The sink hears of each change once,
// through the say() below, in both formats.
void LiveOutput::room(const QString &state, const QString &room, const QString &condition)
{
    const QString time = currentTimeText();
    const bool joined = state == QLatin1String("joined");
    QString said;
    if (joined)
        said = QStringLiteral(" joined ") + room;
    else if (state == QLatin1String("left"))
        said = QStringLiteral(" left ") + room + QStringLiteral(": ") + condition;
    else
        said = QStringLiteral(" cannot join ") + room + QStringLiteral(": ") + condition;
    // In the text form this one sentence is the whole output, so connection() below is reached in
    // JSON Lines and a join is not printed twice as text.
    if (say(time, QStringLiteral("room"), room, said))
        return;
    if (joined)
        connection(state, room);
    writeRoomLine(time, state, room, condition);
}

void LiveOutput::rejoining(const QString &room, const QString &condition, int waitMs,
                           const QString &nick)
{
    const QString time = currentTimeText();
    // The wait is given in seconds with up to three significant digits and no trailing zeros: 2500
    // ms reads "2.5 s" and 30000 ms reads "30 s". The JSON line leaves out the wait and the nick.
    if (say(time, QStringLiteral("room"), room,
            QStringLiteral(" joins ") + room + QStringLiteral(" again in ") +
                QString::number(waitMs / 1000.0, 'g', 3) + QStringLiteral(" s as ") + nick +
                QStringLiteral(" (") + condition + QLatin1Char(')')))
        return;
    writeRoomLine(time, QStringLiteral("rejoining"), room, condition);
}

// Takes the time from the caller instead of reading the clock again, so the line bears the moment
// at which the event was told of.
void LiveOutput::writeRoomLine(const QString &time, const QString &state, const QString &room,
                               const QString &condition)
{
    QByteArray line("{\"time\":");
    appendJsonString(line, time);
    line.append(",\"action\":\"room\",\"room\":");
    appendJsonString(line, room);
    line.append(",\"state\":");
    appendJsonString(line, state);
    if (!condition.isEmpty()) {
        line.append(",\"condition\":");
        appendJsonString(line, condition);
    }
    line.append('}');
    writeLine(line);
}

void LiveOutput::dropped(const QString &kind, const QString &room, qint64 total)
{
    const QString time = currentTimeText();
    if (say(time, QStringLiteral("drop"), room,
            QStringLiteral(" dropped a ") + kind + QStringLiteral(" to ") + room +
                QStringLiteral(": the output queue is full (") + QString::number(total) +
                QStringLiteral(" dropped so far)")))
        return;
    QByteArray line("{\"time\":");
    appendJsonString(line, time);
    line.append(",\"action\":\"dropped\",\"room\":");
    appendJsonString(line, room);
    line.append(",\"stanza\":");
    appendJsonString(line, kind);
    line.append(",\"dropped\":");
    // Written as a bare JSON number, unlike the other values, which go through appendJsonString()
    // for quoting.
    line.append(QByteArray::number(total));
    line.append('}');
    writeLine(line);
}

// The result tells the caller whether the event is fully printed. False means that only the sink
// has heard of it and the caller still owes a JSON line, so each use must return on true or the
// event would appear in both forms.
bool LiveOutput::say(const QString &time, const QString &kind, const QString &room,
                     const QString &said)
{
    // The sink comes before the format check, so it gets the same sentence in either format,
    // without the time. It may be unset, hence the test.
    if (m_reports && !kind.isEmpty())
        m_reports(kind, room, QStringLiteral("xmpp/") + m_account + said);
    if (m_calls.format() != CallOutput::Format::Text)
        return false;
    writeLine((time + QStringLiteral(": xmpp/") + m_account + said).toUtf8());
    return true;
}

void LiveOutput::writeLine(const QByteArray &line)
{
    // Text and newline go out in a single print, and the flush lets a program reading the output
    // see the line while the session goes on.
    m_console.print(line + '\n');
    m_console.flush();
}
