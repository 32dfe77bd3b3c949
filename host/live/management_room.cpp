/*
 * Decides what the management room gets to read and who may give commands there. Reported lines
 * are grouped into bursts by kind and room: the first few pass through at once, and the rest
 * become a count that flush() hands out when the burst is over. Commands pass a check of form, a
 * reply limit and a check of the sender before obey() picks the action. The caller passes in the
 * time, which must come from one clock that never runs backwards, and should call flush() when
 * nextFlushMs() says so.
 */
#include "host/live/management_room.h"

#include <algorithm>

namespace {

// Senders remembered for the reply limit before the old ones are let go.
constexpr int rememberedSenders = 1000;

// Kinds missing from the table take a plain "s", so "drop" becomes "drops". "room" and
// "connection" need "event" added, or the count would seem to be of rooms or connections.
QString plural(const QString &kind, int count)
{
    static const QHash<QString, QString> plurals = {
        {QStringLiteral("warning"), QStringLiteral("warnings")},
        {QStringLiteral("kick"), QStringLiteral("kicks")},
        {QStringLiteral("ban"), QStringLiteral("bans")},
        {QStringLiteral("lift"), QStringLiteral("lifts")},
        {QStringLiteral("refusal"), QStringLiteral("refusals")},
        {QStringLiteral("retraction"), QStringLiteral("retractions")},
        {QStringLiteral("room"), QStringLiteral("room events")},
        {QStringLiteral("connection"), QStringLiteral("connection events")},
    };
    if (count == 1)
        return kind == QLatin1String("room") || kind == QLatin1String("connection")
                   ? kind + QStringLiteral(" event")
                   : kind;
    return plurals.value(kind, kind + QLatin1Char('s'));
}

} // namespace

ManagementRoom::ManagementRoom(const QStringList &managers, ManagementActions &actions)
    : m_actions(actions)
{
    // Stored in lower case because command() lowers the sender's address before looking it up.
    for (const QString &manager : managers)
        m_managers.insert(manager.toLower());
}

QStringList ManagementRoom::report(const QString &kind, const QString &room, const QString &line,
                                   qint64 nowMs)
{
    // Flushing first closes a burst that has run out, so its count is posted ahead of the new
    // line. Otherwise a line at 12000 ms would still be added to a burst begun at 0.
    QStringList posts = flush(nowMs);
    Burst &burst = m_bursts[kind + QLatin1Char('\n') + room];
    // Zero lines marks an entry just created by the lookup above; the window is fixed by this
    // first line and later ones do not extend it.
    if (burst.lines == 0) {
        burst.startedMs = nowMs;
        burst.kind = kind;
        burst.room = room;
    }
    if (++burst.lines <= linesPerBurst)
        posts << line;
    return posts;
}

QStringList ManagementRoom::flush(qint64 nowMs)
{
    QStringList posts;
    for (auto burst = m_bursts.begin(); burst != m_bursts.end();) {
        if (nowMs - burst->startedMs < burstMs) {
            ++burst;
            continue;
        }
        // With 5 lines, 3 were posted and 2 are folded, giving "and 2 more". With 3 or fewer the
        // result is zero or negative, and the burst ends without a post.
        const int folded = burst->lines - linesPerBurst;
        if (folded > 0) {
            QString post = QStringLiteral("\u2026 and %1 more %2")
                               .arg(folded)
                               .arg(plural(burst->kind, folded));
            if (!burst->room.isEmpty())
                post += QStringLiteral(" in ") + burst->room;
            posts << post + QStringLiteral(" in the last %1 s").arg(burstMs / 1000);
        }
        burst = m_bursts.erase(burst);
    }
    return posts;
}

qint64 ManagementRoom::nextFlushMs() const
{
    // Times here are never negative, so -1 can stand for no open burst.
    qint64 next = -1;
    for (const Burst &burst : m_bursts)
        if (next < 0 || burst.startedMs + burstMs < next)
            next = burst.startedMs + burstMs;
    return next;
}

QString ManagementRoom::command(const QString &text, const QString &senderJid, qint64 nowMs)
{
    const QString command = text.trimmed();
    // The mark is tested first so that ordinary talk does not use up the sender's reply limit.
    // Refusals below count against it too, which keeps strangers from making the bot answer at
    // will.
    if (!command.startsWith(QLatin1Char('!')) || !mayAnswer(senderJid.toLower(), nowMs))
        return QString();
    // Senders whose address is hidden all share the empty key in the reply limit, so together they
    // get one answer per interval.
    if (senderJid.isEmpty())
        return QStringLiteral("Refused: this room does not show me your address, so I cannot tell "
                              "whether you are one of my managers.");
    if (!m_managers.contains(senderJid.toLower()))
        return QStringLiteral("Refused: only my managers may give me commands.");
    const int space = command.indexOf(QLatin1Char(' '));
    // For "!why some nick" the space is at 4, so the name is the 3 characters after the mark and
    // "some nick" is the argument. Without a space, -1 takes the whole rest.
    const QString name = command.mid(1, space < 0 ? -1 : space - 1).toLower();
    const QString arguments = space < 0 ? QString() : command.mid(space + 1).trimmed();
    return obey(name, arguments);
}

// A command that takes no arguments but is given some falls through to the help text, as does an
// unknown name.
QString ManagementRoom::obey(const QString &name, const QString &arguments)
{
    if (name == QLatin1String("status") && arguments.isEmpty())
        return m_actions.status();
    if (name == QLatin1String("bans") && arguments.isEmpty())
        return m_actions.bans();
    if (name == QLatin1String("reload") && arguments.isEmpty())
        return m_actions.reload();
    if (name == QLatin1String("why"))
        return arguments.isEmpty() ? QStringLiteral("Usage: !why NICK") : m_actions.why(arguments);
    if (name == QLatin1String("lift")) {
        // Empty parts are skipped so that extra spaces between the room and the address do no
        // harm.
        const QStringList parts = arguments.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (parts.size() != 2)
            return QStringLiteral("Usage: !lift ROOM JID");
        return m_actions.liftNow(parts[0].toLower(), parts[1].toLower());
    }
    return helpText();
}

QString ManagementRoom::helpText()
{
    return QStringLiteral("Commands: !status (rooms, rights, pending lifts, counts), !bans "
                          "(pending lifts), !lift ROOM JID (lift a ban now), !why NICK (the last "
                          "actions on a nick and why), !reload (read the settings again), !help");
}

// Records the answer as well as allowing it, so call it once per reply. A sender answered at 5000
// is turned away at 6999 and answered again at 7000; being turned away does not restart the wait.
bool ManagementRoom::mayAnswer(const QString &sender, qint64 nowMs)
{
    const auto last = m_lastAnswers.constFind(sender);
    if (last != m_lastAnswers.constEnd() && nowMs - *last < replyIntervalMs)
        return false;
    if (m_lastAnswers.size() >= rememberedSenders) {
        // Entries past the interval no longer hold anyone back, so dropping them changes no
        // decision.
        for (auto old = m_lastAnswers.begin(); old != m_lastAnswers.end();)
            old = nowMs - *old >= replyIntervalMs ? m_lastAnswers.erase(old) : std::next(old);
    }
    // Full of senders answered moments ago: a flood, and no one more is answered.
    if (m_lastAnswers.size() >= rememberedSenders)
        return false;
    m_lastAnswers.insert(sender, nowMs);
    return true;
}
