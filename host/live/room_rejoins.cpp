/*
 * Keeps for each room a conflict count, the next wait and the time of the last join, and answers a
 * refusal or a departure with whether, when and under which nick to join again.
 */
#include "host/live/room_rejoins.h"

#include <algorithm>

RoomRejoins::RoomRejoins(const QString &botNick)
    : m_botNick(botNick)
{}

QString RoomRejoins::alternativeNick(const QString &botNick, int conflicts)
{
    if (conflicts == 0)
        return botNick;
    return botNick + QLatin1Char('_') + QString::number(conflicts + 1);
}

QString RoomRejoins::nick(const QString &room) const
{
    return alternativeNick(m_botNick, m_rooms.value(room).conflicts);
}

void RoomRejoins::joined(const QString &room, qint64 nowMs) { m_rooms[room].joinedAtMs = nowMs; }

RoomRejoins::Rejoin RoomRejoins::afterRefusal(const QString &room, const QString &condition,
                                              bool temporary)
{
    RoomState &state = m_rooms[room];
    if (condition == QLatin1String("conflict"))
        ++state.conflicts;
    else if (!temporary)
        return Rejoin();
    return rejoin(state, room);
}

RoomRejoins::Rejoin RoomRejoins::afterLeaving(const QString &room, LeaveCause cause, qint64 nowMs)
{
    RoomState &state = m_rooms[room];
    // A long enough stay resets the wait, not the join itself, so a room that kicks the bot at
    // once still meets growing waits.
    if (state.joinedAtMs >= 0 && nowMs - state.joinedAtMs >= longestWaitMs)
        state.nextWaitMs = firstWaitMs;
    state.joinedAtMs = -1;
    if (cause != LeaveCause::Kicked && cause != LeaveCause::Removed)
        return Rejoin();
    return rejoin(state, room);
}

RoomRejoins::Rejoin RoomRejoins::rejoin(RoomState &state, const QString &room)
{
    Rejoin next;
    next.due = true;
    next.waitMs = state.nextWaitMs;
    next.nick = nick(room);
    // The wait grows after it is handed out: 500, 1000 and so on to 16000, then 30000 instead of
    // 32000.
    state.nextWaitMs = std::min(state.nextWaitMs * 2, longestWaitMs);
    return next;
}
