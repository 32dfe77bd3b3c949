/*
 * Keeps the bot's record of its own actions and connects it to the management room. Warnings and
 * kicks are counted per rule, remembered per nick and reported; other events are only reported.
 * ManagementRoom decides what is posted now and what is folded into a count, while this class
 * supplies the clock, the timer and the sending. Commands go the other way: command() passes the
 * text to ManagementRoom, which calls back into the private status(), bans(), liftNow(), why() and
 * reload() for the answer. The counts and remembered actions live in memory and start empty.
 */
#include "host/live/management_desk.h"

#include "host/live/xmpp_names.h"

#include <QDateTime>

namespace {

// Actions kept for !why on each nick, and nicks remembered.
constexpr int actionsPerNick = 5;
// Bounds the memory used by nicks, which anyone entering a room can choose freely: at most 2000
// nicks with 5 lines each.
constexpr int rememberedNicks = 2000;

// Gives the word shown in !status. Values without a case of their own, an unspecified affiliation
// among them, read as "none".
QString affiliationName(QXmppMucItem::Affiliation affiliation)
{
    switch (affiliation) {
    case QXmppMucItem::OwnerAffiliation:
        return QStringLiteral("owner");
    case QXmppMucItem::AdminAffiliation:
        return QStringLiteral("admin");
    case QXmppMucItem::MemberAffiliation:
        return QStringLiteral("member");
    case QXmppMucItem::OutcastAffiliation:
        return QStringLiteral("outcast");
    default:
        return QStringLiteral("none");
    }
}

// The default covers both no role and an unspecified one; roomStatus() leaves before calling this
// for either.
QString roleName(QXmppMucItem::Role role)
{
    switch (role) {
    case QXmppMucItem::ModeratorRole:
        return QStringLiteral("moderator");
    case QXmppMucItem::ParticipantRole:
        return QStringLiteral("participant");
    case QXmppMucItem::VisitorRole:
        return QStringLiteral("visitor");
    default:
        return QStringLiteral("none");
    }
}

// Words the time to a lift in one unit, rounded down. 119 gives "in 119 s", 120 gives "in 2 min",
// 7199 gives "in 119 min" and 7200 gives "in 2 h". Changing unit at two rather than one keeps the
// rounding from hiding up to half of the time. Zero or less means that the lift's time has come.
QString timeLeft(qint64 seconds)
{
    if (seconds <= 0)
        return QStringLiteral("due now");
    if (seconds < 120)
        return QStringLiteral("in %1 s").arg(seconds);
    if (seconds < 2 * 3600)
        return QStringLiteral("in %1 min").arg(seconds / 60);
    return QStringLiteral("in %1 h").arg(seconds / 3600);
}

} // namespace

// Rosters, lifts, moderation and retraction are held by reference, so they must outlive the desk.
// ManagementRoom gets the desk as its ManagementActions while the desk is still being built, which
// works because its constructor just stores the reference and calls nothing on it.
ManagementDesk::ManagementDesk(const QStringList &rooms, const QStringList &managers,
                               const RoomRoster &roster, const LiftState &lifts,
                               RoomModeration &moderation, const MessageRetraction &retraction,
                               ManagementHooks hooks, std::function<void(const QString &)> post,
                               QObject *parent)
    : QObject(parent)
    , m_rooms(rooms)
    , m_roster(roster)
    , m_lifts(lifts)
    , m_moderation(moderation)
    , m_retraction(retraction)
    , m_hooks(std::move(hooks))
    , m_post(std::move(post))
    , m_room(managers, *this)
{
    // Times handed to ManagementRoom are milliseconds since this point. A monotonic clock keeps
    // bursts and reply limits from shifting when the system time is changed.
    m_clock.start();
    // Single shot, because the wait differs each time: report() and flushBursts() work it out from
    // the burst that ends first.
    m_flushTimer.setSingleShot(true);
    connect(&m_flushTimer, &QTimer::timeout, this, &ManagementDesk::flushBursts);
}

void ManagementDesk::wrote(const QString &room, const QString &nick, const QString &rule)
{
    // A message without a rule is posted to the managers but neither counted nor remembered, as it
    // was not an action on a nick.
    if (rule.isEmpty()) {
        report(QStringLiteral("message"), room, QStringLiteral("message to ") + room);
        return;
    }
    ++m_counts[rule].warnings;
    const QString line = QStringLiteral("warning: ") + nick + QStringLiteral(" in ") + room +
                         QStringLiteral(" (") + rule + QLatin1Char(')');
    remember(nick, line);
    report(QStringLiteral("warning"), room, line);
}

void ManagementDesk::kicked(const KickStanza &kick, const QString &noticeRule)
{
    const QString rule = noticeRule.isEmpty() ? QStringLiteral("no rule") : noticeRule;
    // A duration above zero makes the kick a timed ban. Empty or non-numeric text converts to 0
    // and so counts as a plain kick; "600" gives a ban line with "for 600 s".
    const bool ban = kick.seconds.toLongLong() > 0;
    RuleCounts &counts = m_counts[rule];
    ++(ban ? counts.bans : counts.kicks);
    const QString line = (ban ? QStringLiteral("ban: ") : QStringLiteral("kick: ")) + kick.nick +
                         QStringLiteral(" from ") + kick.room +
                         (ban ? QStringLiteral(" for %1 s").arg(kick.seconds) : QString()) +
                         QStringLiteral(" (") + rule + QLatin1Char(')');
    remember(kick.nick, line);
    report(ban ? QStringLiteral("ban") : QStringLiteral("kick"), kick.room, line);
}

void ManagementDesk::told(const QString &kind, const QString &room, const QString &line)
{
    report(kind, room, line);
}

// The elapsed time goes along so that ManagementRoom can limit how often each sender is answered.
QString ManagementDesk::command(const QString &text, const QString &senderJid)
{
    return m_room.command(text, senderJid, m_clock.elapsed());
}

// Posting can also bring out the counts of older bursts, since ManagementRoom closes those before
// it takes the new line.
void ManagementDesk::report(const QString &kind, const QString &room, const QString &line)
{
    for (const QString &post : m_room.report(kind, room, line, m_clock.elapsed()))
        m_post(post);
    const qint64 next = m_room.nextFlushMs();
    // A running timer is left as it is: bursts all last equally long, so one that starts now
    // cannot end before those already open. The wait is held at zero or above because the clock
    // may have passed the end since it was last read.
    if (next >= 0 && !m_flushTimer.isActive())
        m_flushTimer.start(int(qMax<qint64>(0, next - m_clock.elapsed())));
}

void ManagementDesk::flushBursts()
{
    for (const QString &post : m_room.flush(m_clock.elapsed()))
        m_post(post);
    const qint64 next = m_room.nextFlushMs();
    // The timer has fired and must be started again while bursts remain open. This also covers a
    // timer that fires slightly early: the burst is still open then, and the rest of its time is
    // waited out.
    if (next >= 0)
        m_flushTimer.start(int(qMax<qint64>(0, next - m_clock.elapsed())));
}

// Keyed by nick alone, so actions from different rooms share one list; the line itself names the
// room.
void ManagementDesk::remember(const QString &nick, const QString &line)
{
    // Makes room only for a nick not yet known. The entry dropped is whichever the hash holds
    // first, not the oldest one.
    if (!m_lastOnNick.contains(nick) && m_lastOnNick.size() >= rememberedNicks)
        m_lastOnNick.erase(m_lastOnNick.begin());
    QStringList &lines = m_lastOnNick[nick];
    lines << QDateTime::currentDateTimeUtc().toString(Qt::ISODate) + QLatin1Char(' ') + line;
    while (lines.size() > actionsPerNick)
        lines.removeFirst();
}

// Builds one line such as "ROOM: guarded, participant/none, cannot kick, ban, retract". The rights
// are derived from the bot's present role and affiliation in the roster, so they follow changes
// made in the room.
QString ManagementDesk::roomStatus(const QString &room) const
{
    const QString botNick = m_roster.botNick(room);
    const RoomOccupant bot = m_roster.occupant(room, botNick);
    QString status =
        room + QStringLiteral(": ") +
        (m_hooks.isGuarded(room) ? QStringLiteral("guarded") : QStringLiteral("not guarded"));
    // Without a role the bot is not an occupant, so its rights would mean nothing and the line
    // ends here.
    if (bot.role == QXmppMucItem::UnspecifiedRole || bot.role == QXmppMucItem::NoRole)
        return status + QStringLiteral(", not in the room");
    status += QStringLiteral(", ") + roleName(bot.role) + QLatin1Char('/') +
              affiliationName(bot.affiliation);
    QStringList cannot;
    if (bot.role != QXmppMucItem::ModeratorRole)
        cannot << QStringLiteral("kick");
    // Banning hangs on the affiliation while kicking hangs on the role, so a moderator who is a
    // mere member can kick but not ban.
    if (bot.affiliation != QXmppMucItem::OwnerAffiliation &&
        bot.affiliation != QXmppMucItem::AdminAffiliation)
        cannot << QStringLiteral("ban");
    // Retracting needs both the moderator role and a room that offers moderation.
    if (bot.role != QXmppMucItem::ModeratorRole || !m_retraction.offersModeration(room))
        cannot << QStringLiteral("retract");
    if (!cannot.isEmpty())
        status += QStringLiteral(", cannot ") + cannot.join(QStringLiteral(", "));
    return status;
}

QString ManagementDesk::status() const
{
    QStringList parts;
    parts << (m_hooks.connected() ? QStringLiteral("Connected.")
                                  : QStringLiteral("Not connected."));
    for (const QString &room : m_rooms)
        parts << roomStatus(room) + QLatin1Char('.');
    parts << QStringLiteral("Pending lifts: %1.").arg(m_lifts.lifts().size());
    if (m_counts.isEmpty()) {
        parts << QStringLiteral("Nothing done since the start.");
    } else {
        QStringList counts;
        // The map is ordered by rule name, so the rules appear in the same order each time. Kicks
        // that came without a rule are listed under "no rule".
        for (auto rule = m_counts.cbegin(); rule != m_counts.cend(); ++rule)
            counts << QStringLiteral("%1 %2 warnings, %3 kicks, %4 bans")
                          .arg(rule.key())
                          .arg(rule->warnings)
                          .arg(rule->kicks)
                          .arg(rule->bans);
        parts << QStringLiteral("Since the start: ") + counts.join(QStringLiteral("; ")) +
                     QLatin1Char('.');
    }
    return parts.join(QLatin1Char('\n'));
}

QString ManagementDesk::bans() const
{
    const QList<PendingLift> &lifts = m_lifts.lifts();
    if (lifts.isEmpty())
        return QStringLiteral("No pending lifts.");
    // Read once, so that all the lines are measured from the same moment.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QStringList lines{QStringLiteral("Pending lifts:")};
    for (const PendingLift &lift : lifts)
        lines << lift.jid + QStringLiteral(" in ") + lift.room + QLatin1Char(' ') +
                     timeLeft(now.secsTo(lift.until));
    return lines.join(QLatin1Char('\n'));
}

// The room and address arrive in lower case from ManagementRoom::obey(). A false result from the
// moderation is worded as no such lift pending.
QString ManagementDesk::liftNow(const QString &room, const QString &jid)
{
    if (!m_moderation.liftNow(room, jid))
        return QStringLiteral("No pending lift of ") + jid + QStringLiteral(" in ") + room +
               QLatin1Char('.');
    return QStringLiteral("Lifting the ban of ") + jid + QStringLiteral(" in ") + room +
           QStringLiteral(" now.");
}

// The nick has to match exactly, including its case, because it is looked up as it was remembered.
QString ManagementDesk::why(const QString &nick) const
{
    const auto found = m_lastOnNick.constFind(nick);
    if (found == m_lastOnNick.constEnd())
        return QStringLiteral("Nothing done about ") + nick + QStringLiteral(" since the start.");
    return QStringLiteral("Last actions on ") + nick + QStringLiteral(":\n") +
           found->join(QLatin1Char('\n'));
}

QString ManagementDesk::reload() { return m_hooks.reload(); }
