// When and under which nick the bot joins one of its rooms again after the room let it
// go or turned its join down. A kick, or the room gone with no reason given (destroyed,
// say), is followed by a join under the same nick; a nick already taken by a join under
// the next alternative nick, NICK_2, NICK_3, ...; a refusal the server calls temporary
// (a full room) by a join under the same nick. Each waits 0.5 s, doubling up to 30 s,
// back to 0.5 s once the bot has stayed in the room for 30 s. Nothing else is tried
// again until the next login: a ban, a members-only room, a wrong password or a missing
// room want the operator, and asking again would only repeat the refusal. No timer: the
// bridge waits as it is told.
#pragma once

#include "host/live/room_roster.h"

#include <QHash>
#include <QString>

class RoomRejoins {
public:
    static constexpr int firstWaitMs = 500;
    static constexpr int longestWaitMs = 30 * 1000;

    struct Rejoin {
        bool due = false; // false: the room is left as it is
        int waitMs = 0;
        QString nick;
    };

    explicit RoomRejoins(const QString &botNick);

    // The nick to join `room` with.
    QString nick(const QString &room) const;
    // The room took the bot in at `nowMs` (any steady clock in milliseconds).
    void joined(const QString &room, qint64 nowMs);
    Rejoin afterRefusal(const QString &room, const QString &condition, bool temporary);
    Rejoin afterLeaving(const QString &room, LeaveCause cause, qint64 nowMs);
    // A fresh login joins every room anew: the account's nick and the first wait again.
    void reset() { m_rooms.clear(); }

    // The nick a join tries after `conflicts` conflicts: the account's nick, then
    // NICK_2, NICK_3, ...
    static QString alternativeNick(const QString &botNick, int conflicts);

private:
    struct RoomState {
        int conflicts = 0;
        int nextWaitMs = firstWaitMs;
        qint64 joinedAtMs = -1; // while in the room
    };

    Rejoin rejoin(RoomState &state, const QString &room);

    QString m_botNick;
    QHash<QString, RoomState> m_rooms;
};
