#include "host/live/room_roster.h"

#include "host/live/xmpp_names.h"

#include <QXmppPresence.h>
#include <QXmppUtils.h>

#include <algorithm>

namespace {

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

// Why the room let the bot go, from the status codes on its own unavailable presence.
QString departureReason(const QList<int> &codes)
{
    if (codes.contains(307))
        return QStringLiteral(": it was kicked");
    if (codes.contains(301))
        return QStringLiteral(": it was banned");
    if (codes.contains(332))
        return QStringLiteral(": the server is shutting down");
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

RoomRoster::RoomRoster(const QStringList &rooms, const QString &botNick)
    : m_rooms(rooms)
    , m_joinable(rooms.cbegin(), rooms.cend())
    , m_botNick(botNick)
{}

QList<RosterChange> RoomRoster::apply(const QXmppPresence &presence)
{
    const QString room = QXmppUtils::jidToBareJid(presence.from()).toLower();
    const QString nick = QXmppUtils::jidToResource(presence.from());
    if (!m_joinable.contains(room) || nick.isEmpty())
        return {};
    const QList<int> codes = presence.mucStatusCodes();
    const bool self = codes.contains(110) || isBot(room, nick);
    switch (presence.type()) {
    case QXmppPresence::Error:
        return refusal(room, presence, self);
    case QXmppPresence::Unavailable:
        return departure(room, nick, codes, self);
    case QXmppPresence::Available:
        return arrival(room, nick, presence, self);
    default:
        return {};
    }
}

void RoomRoster::joinRequested(const QString &room) { m_joinsPending.insert(room); }

QList<RosterChange> RoomRoster::forgetAll()
{
    QList<RosterChange> changes;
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
    return nick == m_ownNicks.value(room, m_botNick);
}

QList<RosterChange> RoomRoster::refusal(const QString &room, const QXmppPresence &presence,
                                        bool self)
{
    // Other errors answer presences the server sent on the bot's behalf (its leaving a
    // room that is gone, for instance) and concern no one.
    if (!self || !m_joinsPending.remove(room))
        return {};
    return {roomChange(RosterChange::Kind::JoinRefused, room, joinRefusal(room, presence.error()))};
}

QList<RosterChange> RoomRoster::departure(const QString &room, const QString &nick,
                                          const QList<int> &codes, bool self)
{
    // A nick change of the bot's own (303) is its old nick leaving, as for anyone.
    if (self && !codes.contains(303)) {
        const bool wasJoined = m_joinedRooms.remove(room);
        QList<RosterChange> changes = forget(room);
        if (wasJoined)
            changes << roomChange(RosterChange::Kind::RoomLeft, room,
                                  QStringLiteral("the bot is no longer in ") + room +
                                      departureReason(codes));
        return changes;
    }
    auto occupants = m_occupants.find(room);
    if (occupants == m_occupants.end() || occupants->remove(nick) == 0)
        return {};
    return {memberChange(RoomEvent::Type::Status, room, nick, 0)};
}

QList<RosterChange> RoomRoster::arrival(const QString &room, const QString &nick,
                                        const QXmppPresence &presence, bool self)
{
    QList<RosterChange> changes;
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
        known->role = item.role();
        known->affiliation = item.affiliation();
        if (!item.jid().isEmpty())
            known->realJid = QXmppUtils::jidToBareJid(item.jid());
        changes << memberChange(RoomEvent::Type::Status, room, nick,
                                memberStatus(item.role(), item.affiliation()));
    }
    if (self && presence.mucStatusCodes().contains(110) && !m_joinedRooms.contains(room)) {
        m_joinsPending.remove(room);
        m_joinedRooms.insert(room);
        changes << roomChange(RosterChange::Kind::RoomJoined, room, QString());
        changes.last().roomCreated = presence.mucStatusCodes().contains(201);
    }
    return changes;
}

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
