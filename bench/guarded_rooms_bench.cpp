// How the cost of one guarded, clean room message grows with the guarded-rooms list, beside
// its floor. N rooms are guarded, the message's room the last of them; every rule is on,
// warnings first, ten keywords. The floor is that of the clean message: the list changes
// no byte the plug-in writes or sends, which is checked before the clock runs against the
// two-room list whose bytes floor_bench.cpp checks at start-up.

#include "bench/bench_host.h"
#include "bench/message_floor.h"

#include "services/diagnostic_log.h"
#include "services/settings_keys.h"

#include <QFile>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

namespace {

const QString tenKeywords = madeUpWords(10).join(QLatin1Char(' ')) + QLatin1Char(' ');

// N names, "lobby" the last: a room that a scan of the list would reach last.
QString guardedRooms(int count)
{
    QStringList names = madeUpWords(count - 1, 5);
    names << QStringLiteral("lobby");
    return names.join(QLatin1Char(','));
}

// What the plug-in writes and sends for one clean message in "lobby" with `rooms` listed.
FloorMessage cleanMessageWith(const QString &rooms)
{
    BenchHost &host = BenchHost::instance();
    host.reset();
    host.guardWithEveryRule(tenKeywords);
    host.setText(SettingKey::rooms, rooms);
    const QString text = cleanText(60);
    QList<VeskArg> args = host.message(QStringLiteral("lobby"), QStringLiteral("ola"), text);
    const int logBefore = pluginLogSoFar().size();
    host.takeSent();
    host.deliver(args);
    return FloorMessage{text, QStringLiteral("ola"), pluginLogSoFar().mid(logBefore),
                        host.takeSent()};
}

void BM_GuardedRooms(benchmark::State &state)
{
    const QString rooms = guardedRooms(int(state.range(0)));
    BenchHost &host = BenchHost::instance();
    host.reset();
    host.guardWithEveryRule(tenKeywords);
    host.setText(SettingKey::rooms, rooms);
    QList<VeskArg> args =
        host.message(QStringLiteral("lobby"), QStringLiteral("ola"), cleanText(60));
    for (auto _ : state) {
        host.deliver(args);
        host.keepLogSmall(state);
    }
    state.SetItemsProcessed(state.iterations());
    if (host.messagesSent() + host.stanzasSent() != 0)
        state.SkipWithError("a clean message was answered");
}
BENCHMARK(BM_GuardedRooms)->RangeMultiplier(10)->Range(10, 100000);

void BM_FloorGuardedRooms(benchmark::State &state)
{
    const FloorMessage message = cleanMessageWith(guardedRooms(int(state.range(0))));
    const FloorMessage twoRooms = cleanMessageWith(QStringLiteral("lobby,chess"));
    if (message.logBytes != twoRooms.logBytes || message.sent != twoRooms.sent ||
        !message.sent.isEmpty())
        stopBench("a long room list changes what the plug-in writes or sends");
    MessageFloor floor(tenKeywords);
    timeFloor(state, floor, message);
}
BENCHMARK(BM_FloorGuardedRooms)->RangeMultiplier(10)->Range(10, 100000);

} // namespace
