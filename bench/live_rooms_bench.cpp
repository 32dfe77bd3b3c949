// What the live bridge does for every message and presence a room sends, as the number
// of rooms the bot joins grows: reading the message (is it one of the bot's rooms?) and
// following the presence in the roster. Neither should cost more with more rooms. And
// the bot's whole work for a message, read and handled by the plug-in, with and without
// a recording of it (--record).

#include "host/live/room_messages.h"
#include "host/live/room_roster.h"
#include "host/replay/transcript_recorder.h"
#include "host/session/host_session.h"

#include <QXmppMessage.h>
#include <QXmppPresence.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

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

// The plug-in built beside this program, started in a folder of its own (its log lands
// there) to guard "lobby" against links, with the recording `recorded` or none.
void BM_LiveMessageHandled(benchmark::State &state)
{
    const bool recorded = state.range(0) != 0;
    QTemporaryDir folder;
    const QString home = QDir::currentPath();
    QDir::setCurrent(folder.path());
    Console quiet(stdout, stderr);
    HostSession session(CallOutput::Format::Jsonl, quiet);
    const QString plugin = QFileInfo(QStringLiteral("/proc/self/exe"))
                               .canonicalFilePath()
                               .section(QLatin1Char('/'), 0, -2) +
                           QStringLiteral("/KestrixPlugin.zqx");
    if (session.loadPlugin(plugin) != 0) {
        state.SkipWithError("the plug-in did not load");
        return;
    }
    RoomEvent protocol;
    protocol.type = RoomEvent::Type::Protocol;
    protocol.protocol = QStringLiteral("xmpp");
    protocol.uid = QStringLiteral("d41d8cd98f00b204");
    session.handle(protocol);
    VeskHostFields::setText(*VeskHost::settingsField(session.plugin(), QStringLiteral("rooms")),
                            QStringLiteral("lobby@conference.chat.example.org"));
    VeskHostFields::setChecked(
        *VeskHost::settingsField(session.plugin(), QStringLiteral("ban_linki")), true);
    session.handle(hostStep(RoomEvent::Type::Start));

    VeskSimProtocol shown(QStringLiteral("xmpp"), protocol.uid);
    TranscriptRecorder recorder(folder.filePath(QStringLiteral("room.jsonl")), session.plugin(),
                                shown);
    QString error;
    if (recorded) {
        if (!recorder.open(&error)) {
            state.SkipWithError("the recording cannot be written");
            return;
        }
        session.addObserver(recorder);
    }
    const QSet<QString> joinable{QStringLiteral("lobby@conference.chat.example.org")};
    QXmppMessage message;
    message.setType(QXmppMessage::GroupChat);
    message.setFrom(QStringLiteral("lobby@conference.chat.example.org/ola"));
    message.setBody(QStringLiteral("a clean message of some forty characters"));
    const QDateTime received = QDateTime::currentDateTimeUtc();
    for (auto _ : state) {
        ReceivedMessage read = readRoomMessage(message, joinable, 10, received);
        read.event.arrivedAt = QStringLiteral("2026-05-04T18:02:11.412Z");
        session.handle(read.event);
    }
    if (recorded)
        session.removeObserver(recorder);
    session.finish(HostSession::Ending::QuitThenUnload);
    QDir::setCurrent(home);
}
// A fixed count: the log and the recording grow with every message.
BENCHMARK(BM_LiveMessageHandled)->Arg(0)->Arg(1)->Iterations(200000);

} // namespace
