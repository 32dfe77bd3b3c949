// What the live bridge does for every message and presence a room sends, as the number
// of rooms the bot joins grows: reading the message (is it one of the bot's rooms?) and
// following the presence in the roster. Neither should cost more with more rooms.

#include "host/live/room_messages.h"
#include "host/live/room_roster.h"

#include <QXmppMessage.h>
#include <QXmppPresence.h>

#include <benchmark/benchmark.h>

namespace {

QStringList joinedRooms(int count)
{
    QStringList rooms;
    for (int index = 0; index < count; ++index)
        rooms << QStringLiteral("room-%1@conference.chat.example.org").arg(index);
    return rooms;
}

void BM_LiveMessageRead(benchmark::State &state)
{
    const QStringList rooms = joinedRooms(int(state.range(0)));
    const QSet<QString> joinable(rooms.cbegin(), rooms.cend());
    QXmppMessage message;
    message.setType(QXmppMessage::GroupChat);
    // The last room joined: a search through the list would look at every other first.
    message.setFrom(rooms.last() + QStringLiteral("/ola"));
    message.setBody(QStringLiteral("see www.example.com"));
    const QDateTime received = QDateTime::currentDateTimeUtc();
    for (auto _ : state)
        benchmark::DoNotOptimize(readRoomMessage(message, joinable, 10, received));
}
BENCHMARK(BM_LiveMessageRead)->Arg(1)->Arg(1000)->Arg(8000)->Arg(20000);

void BM_LivePresenceFollowed(benchmark::State &state)
{
    const QStringList rooms = joinedRooms(int(state.range(0)));
    RoomRoster roster(rooms, QStringLiteral("bot"));
    QXmppPresence presence;
    presence.setFrom(rooms.last() + QStringLiteral("/ola"));
    QXmppMucItem item;
    item.setRole(QXmppMucItem::ParticipantRole);
    bool moderator = false;
    for (auto _ : state) {
        // A role that changes every time: each presence is an event for the plug-in.
        moderator = !moderator;
        item.setRole(moderator ? QXmppMucItem::ModeratorRole : QXmppMucItem::ParticipantRole);
        presence.setMucItem(item);
        benchmark::DoNotOptimize(roster.apply(presence));
    }
}
BENCHMARK(BM_LivePresenceFollowed)->Arg(1)->Arg(1000)->Arg(8000)->Arg(20000);

} // namespace
