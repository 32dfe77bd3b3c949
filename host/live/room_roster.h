// Who is in the bot's rooms, as their presences tell it: occupants joining, changing role
// or affiliation, leaving or changing nick, and the bot's own joining, leaving and refused
// joins. Presences in, changes out, in the order the plug-in and the operator are to hear
// of them; no connection and no timer, so that it is tested with presences alone.
#pragma once

#include "host/session/room_event.h"

#include <QXmppMucIq.h>

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

class QXmppPresence;

struct RoomOccupant {
    QString realJid; // bare, or empty when the room does not show it to the bot
    QXmppMucItem::Role role = QXmppMucItem::UnspecifiedRole;
    QXmppMucItem::Affiliation affiliation = QXmppMucItem::UnspecifiedAffiliation;
};

// Why a room let the bot go, from the status codes on its own unavailable presence.
enum class LeaveCause {
    Kicked,             // 307
    Banned,             // 301
    AffiliationChanged, // 321: no longer a member of a members-only room
    MembersOnly,        // 322: the room became members-only
    Shutdown,           // 332: the server is shutting down
    Removed,            // no status says why: the room was destroyed, or the server let it go
};

// The cause as the output names it: "kicked", "banned", "affiliation-changed",
// "members-only", "system-shutdown", "removed".
QString leaveCauseName(LeaveCause cause);

struct RosterChange {
    enum class Kind {
        Member,      // `event`: an occupant joined, changed status, or left (status 0)
        RoomJoined,  // the room took the bot in
        RoomLeft,    // the bot is no longer in the room; `note` says so and why
        JoinRefused, // the room turned the bot's join down; `note` says why
    };

    Kind kind = Kind::Member;
    QString room;
    RoomEvent event; // a Join or Status event, without its arrival time
    QString note;
    LeaveCause cause = LeaveCause::Removed; // RoomLeft: why
    QString condition;                      // JoinRefused: the error condition, as XMPP names it
    bool temporary = false;                 // JoinRefused: the server said to wait and try again
    bool roomCreated = false; // RoomJoined: the bot's join created the room (status 201)
};

class RoomRoster {
public:
    // `rooms`: bare room JIDs in lower case; presences from other rooms are not looked at.
    RoomRoster(const QStringList &rooms, const QString &botNick);

    // What `presence` changes.
    QList<RosterChange> apply(const QXmppPresence &presence);
    // The bot has asked to join `room` as `nick`: a refusal of it is reported, and until
    // the room answers, `nick` is the bot's there.
    void joinRequested(const QString &room, const QString &nick);
    // The connection is gone: the bot is in no room, and to the plug-in everyone in them
    // has left, so that joining again announces them afresh rather than twice.
    QList<RosterChange> forgetAll();

    // An occupant as last seen; empty values when `nick` is not in `room`.
    RoomOccupant occupant(const QString &room, const QString &nick) const;
    // Whether `nick` is the bot's own occupant in `room`: the nick its join was answered
    // for (status 110), or the nick it joins with before that.
    bool isBot(const QString &room, const QString &nick) const;
    // Whether the room has taken the bot in (and not put it out since).
    bool isJoined(const QString &room) const { return m_joinedRooms.contains(room); }
    bool inAnyRoom() const { return !m_joinedRooms.isEmpty(); }
    // The bot's nick in `room`, in the same sense.
    QString botNick(const QString &room) const;

private:
    QList<RosterChange> refusal(const QString &room, const QXmppPresence &presence, bool self);
    QList<RosterChange> departure(const QString &room, const QString &nick, const QList<int> &codes,
                                  bool self);
    QList<RosterChange> arrival(const QString &room, const QString &nick,
                                const QXmppPresence &presence, bool self);
    QList<RosterChange> forget(const QString &room);

    QStringList m_rooms;      // in the account file's order
    QSet<QString> m_joinable; // the same, looked up by every presence
    QString m_botNick;
    QSet<QString> m_joinsPending;
    QSet<QString> m_joinedRooms;
    QHash<QString, QString> m_ownNicks;   // room → the bot's nick there, as the room said
    QHash<QString, QString> m_askedNicks; // room → the nick of the bot's latest join
    QHash<QString, QHash<QString, RoomOccupant>> m_occupants; // room → nick → occupant
};
