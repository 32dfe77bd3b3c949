/*
 * Turns the presences of the configured rooms into lists of changes and remembers who is there.
 * apply() sorts each presence by type into a refusal, a departure or an arrival, once it has
 * settled whether the presence is the bot's own. joinRequested() has to come before the room's
 * answer is applied, because a refusal counts only while a join is pending and the nick asked for
 * identifies the bot until status 110 confirms one. The occupants' departures come before the
 * change that says the bot left, and its arrival among them before the one that says it joined.
 */
#include "host/live/room_roster.h"

#include "host/live/xmpp_names.h"

#include <QXmppPresence.h>
#include <QXmppUtils.h>

#include <algorithm>
#include <utility>

namespace {

// The kind stays at its default, Member. Status 0 stands for an occupant who left.
RosterChange memberChange(RoomEvent::Type type, const QString &room, const QString &nick,
                          int status, const QString &memberId = QString())
{
    RosterChange change;
    change.room = room;
    change.event.type = type;
    change.event.room = room;
    change.event.nick = nick;
    change.event.status = status;
    change.event.memberId = memberId;
    return change;
}

RosterChange roomChange(RosterChange::Kind kind, const QString &room, const QString &note)
{
    RosterChange change;
    change.kind = kind;
    change.room = room;
    change.note = note;
    return change;
}

// The order of the table decides when a presence carries several codes: 301 together with 322
// gives Banned. With none of them the cause is Removed.
LeaveCause leaveCause(const QList<int> &codes)
{
    const std::pair<int, LeaveCause> causes[] = {
        {307, LeaveCause::Kicked},
        {301, LeaveCause::Banned},
        {321, LeaveCause::AffiliationChanged},
        {322, LeaveCause::MembersOnly},
        {332, LeaveCause::Shutdown},
    };
    for (const auto &[code, cause] : causes) {
        if (codes.contains(code))
            return cause;
    }
    return LeaveCause::Removed;
}

// Why the room let the bot go, as the operator reads it.
QString departureReason(LeaveCause cause)
{
    switch (cause) {
    case LeaveCause::Kicked:
        return QStringLiteral(": it was kicked");
    case LeaveCause::Banned:
        return QStringLiteral(": it was banned");
    case LeaveCause::AffiliationChanged:
        return QStringLiteral(": it is no longer a member");
    case LeaveCause::MembersOnly:
        return QStringLiteral(": the room is now for members only");
    case LeaveCause::Shutdown:
        return QStringLiteral(": the server is shutting down");
    case LeaveCause::Removed:
        break;
    }
    return QString();
}

QString joinRefusal(const QString &room, const QXmppStanza::Error &error)
{
    QString note =
        QStringLiteral("cannot join ") + room + QStringLiteral(": ") + conditionName(error);
    if (!error.text().isEmpty())
        note += QStringLiteral(" (") + error.text() + QLatin1Char(')');
    return note;
}

} // namespace

QString leaveCauseName(LeaveCause cause)
{
    switch (cause) {
    case LeaveCause::Kicked:
        return QStringLiteral("kicked");
    case LeaveCause::Banned:
        return QStringLiteral("banned");
    case LeaveCause::AffiliationChanged:
        return QStringLiteral("affiliation-changed");
    case LeaveCause::MembersOnly:
        return QStringLiteral("members-only");
    case LeaveCause::Shutdown:
        return QStringLiteral("system-shutdown");
    case LeaveCause::Removed:
        break;
    }
    return QStringLiteral("removed");
}

RoomRoster::RoomRoster(const QStringList &rooms, const QString &botNick)
    : m_rooms(rooms)
    , m_joinable(rooms.cbegin(), rooms.cend())
    , m_botNick(botNick)
{}

QList<RosterChange> RoomRoster::apply(const QXmppPresence &presence)
{
    // The room is lowered to match the configured names; the nick keeps its case, since resources
    // are case-sensitive. A presence without a nick comes from the room itself and is no
    // occupant's.
    const QString room = QXmppUtils::jidToBareJid(presence.from()).toLower();
    const QString nick = QXmppUtils::jidToResource(presence.from());
    if (!m_joinable.contains(room) || nick.isEmpty())
        return {};
    const QList<int> codes = presence.mucStatusCodes();
    // Status 110 marks the bot's own presence, but an error may come without it, so the nick is
    // compared as well.
    const bool self = codes.contains(110) || isBot(room, nick);
    switch (presence.type()) {
    case QXmppPresence::Error:
        return refusal(room, presence, self);
    case QXmppPresence::Unavailable:
        return departure(room, nick, codes, self);
    case QXmppPresence::Available:
        // ejabberd follows a banned member's removal with her presence as an outcast; no
        // outcast is in the room.
        if (!self && presence.mucItem().affiliation() == QXmppMucItem::OutcastAffiliation)
            return departure(room, nick, codes, false);
        return arrival(room, nick, presence, self);
    default:
        return {};
    }
}

void RoomRoster::joinRequested(const QString &room, const QString &nick)
{
    m_joinsPending.insert(room);
    // Until the room answers, the nick asked for is the bot's; the one it had there
    // before may be someone else's by now.
    m_askedNicks.insert(room, nick);
    // botNick() prefers a confirmed nick, so an old one left here would hide the nick just asked
    // for.
    m_ownNicks.remove(room);
}

QList<RosterChange> RoomRoster::forgetAll()
{
    QList<RosterChange> changes;
    // Walking the configured list keeps the order of rooms fixed, which a hash would not. Only
    // occupants' departures are reported here, with no RoomLeft.
    for (const QString &room : qAsConst(m_rooms))
        changes += forget(room);
    m_joinedRooms.clear();
    m_joinsPending.clear();
    return changes;
}

RoomOccupant RoomRoster::occupant(const QString &room, const QString &nick) const
{
    return m_occupants.value(room).value(nick);
}

bool RoomRoster::isBot(const QString &room, const QString &nick) const
{
    return nick == botNick(room);
}

QString RoomRoster::botNick(const QString &room) const
{
    const auto own = m_ownNicks.constFind(room);
    // The confirmed nick comes first, then the one last asked for, then the account's.
    return own != m_ownNicks.cend() ? *own : m_askedNicks.value(room, m_botNick);
}

QList<RosterChange> RoomRoster::refusal(const QString &room, const QXmppPresence &presence,
                                        bool self)
{
    // Other errors answer presences the server sent on the bot's behalf (its leaving a
    // room that is gone, for instance) and concern no one.
    if (!self || !m_joinsPending.remove(room))
        return {};
    // The pending mark was removed by the test above, so a second error for the same join yields
    // nothing.
    RosterChange change =
        roomChange(RosterChange::Kind::JoinRefused, room, joinRefusal(room, presence.error()));
    change.condition = conditionName(presence.error());
    change.temporary = presence.error().type() == QXmppStanza::Error::Wait;
    return {change};
}

QList<RosterChange> RoomRoster::departure(const QString &room, const QString &nick,
                                          const QList<int> &codes, bool self)
{
    // A nick change of the bot's own (303) is its old nick leaving, as for anyone.
    if (self && !codes.contains(303)) {
        // If the bot was not joined, the occupants seen so far are still dropped and reported as
        // gone, but no RoomLeft follows.
        const bool wasJoined = m_joinedRooms.remove(room);
        QList<RosterChange> changes = forget(room);
        if (wasJoined) {
            const LeaveCause cause = leaveCause(codes);
            changes << roomChange(RosterChange::Kind::RoomLeft, room,
                                  QStringLiteral("the bot is no longer in ") + room +
                                      departureReason(cause));
            changes.last().cause = cause;
        }
        return changes;
    }
    // An occupant already removed gives no change. A banned member's unavailable presence followed
    // by one as an outcast is thus reported once.
    auto occupants = m_occupants.find(room);
    if (occupants == m_occupants.end() || occupants->remove(nick) == 0)
        return {};
    return {memberChange(RoomEvent::Type::Status, room, nick, 0)};
}

QList<RosterChange> RoomRoster::arrival(const QString &room, const QString &nick,
                                        const QXmppPresence &presence, bool self)
{
    QList<RosterChange> changes;
    // Only status 110 confirms a nick. A matching nick alone may belong to another occupant, whose
    // presence arrives before the bot's join is refused for a conflict.
    if (self && presence.mucStatusCodes().contains(110))
        m_ownNicks.insert(room, nick);
    const QXmppMucItem item = presence.mucItem();
    QHash<QString, RoomOccupant> &occupants = m_occupants[room];
    auto known = occupants.find(nick);
    if (known == occupants.end()) {
        RoomOccupant occupant;
        occupant.realJid = QXmppUtils::jidToBareJid(item.jid());
        occupant.role = item.role();
        occupant.affiliation = item.affiliation();
        occupants.insert(nick, occupant);
        changes << memberChange(RoomEvent::Type::Join, room, nick,
                                memberStatus(occupant.role, occupant.affiliation),
                                occupant.realJid);
    } else if (known->role != item.role() || known->affiliation != item.affiliation()) {
        // A presence that changes neither role nor affiliation, such as going away, does not get
        // here and reports nothing.
        known->role = item.role();
        known->affiliation = item.affiliation();
        // An item without an address must not erase the one learnt earlier.
        if (!item.jid().isEmpty())
            known->realJid = QXmppUtils::jidToBareJid(item.jid());
        changes << memberChange(RoomEvent::Type::Status, room, nick,
                                memberStatus(item.role(), item.affiliation()));
    }
    // The bot's later presences, after a nick change for example, carry 110 too; the check against
    // the joined rooms keeps them from announcing a second join.
    if (self && presence.mucStatusCodes().contains(110) && !m_joinedRooms.contains(room)) {
        m_joinsPending.remove(room);
        m_joinedRooms.insert(room);
        changes << roomChange(RosterChange::Kind::RoomJoined, room, QString());
        changes.last().roomCreated = presence.mucStatusCodes().contains(201);
    }
    return changes;
}

// Takes the room's occupants out of the roster and reports each as left. A second call finds none
// and returns an empty list, and the joined and pending marks are left to the callers.
QList<RosterChange> RoomRoster::forget(const QString &room)
{
    // In a fixed order, so that the plug-in's log reads the same every time.
    QStringList nicks = m_occupants.take(room).keys();
    std::sort(nicks.begin(), nicks.end());
    QList<RosterChange> changes;
    for (const QString &nick : qAsConst(nicks))
        changes << memberChange(RoomEvent::Type::Status, room, nick, 0);
    return changes;
}
