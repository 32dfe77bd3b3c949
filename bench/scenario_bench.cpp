// The cost of one room message through the whole pipeline, from the host's dispatch to
// the last log write, for the named situations a guarded chat meets all day.

#include "bench/bench_host.h"

#include "registers/warned_register.h"
#include "services/settings_keys.h"

#include <benchmark/benchmark.h>

namespace {

const QString tenKeywords = madeUpWords(10).join(QLatin1Char(' ')) + QLatin1Char(' ');

void reportSends(benchmark::State &state, const BenchHost &host)
{
    state.SetItemsProcessed(state.iterations());
    state.counters["sent/msg"] = benchmark::Counter(
        double(host.messagesSent() + host.stanzasSent()) / double(state.iterations()));
}

// Every rule on, but the room is not guarded: the gate ends the handling.
void BM_UnguardedRoom(benchmark::State &state)
{
    BenchHost &host = BenchHost::instance();
    host.reset();
    host.guardWithEveryRule(tenKeywords);
    QList<VeskArg> args =
        host.message(QStringLiteral("garden"), QStringLiteral("ola"), cleanText(60));
    for (auto _ : state) {
        host.deliver(args);
        host.keepLogSmall(state);
    }
    reportSends(state, host);
}
BENCHMARK(BM_UnguardedRoom);

// Guarded room, every rule on, a message that breaks none.
void BM_GuardedCleanMessage(benchmark::State &state)
{
    BenchHost &host = BenchHost::instance();
    host.reset();
    host.guardWithEveryRule(tenKeywords);
    QList<VeskArg> args =
        host.message(QStringLiteral("lobby"), QStringLiteral("ola"), cleanText(60));
    for (auto _ : state) {
        host.deliver(args);
        host.keepLogSmall(state);
    }
    reportSends(state, host);
}
BENCHMARK(BM_GuardedCleanMessage);

// A first offence with warnings on: a warning into the room, the nick recorded.
// Clearing the one-entry register afterwards keeps every iteration a first offence.
void BM_OffenceWarned(benchmark::State &state)
{
    BenchHost &host = BenchHost::instance();
    host.reset();
    host.guardWithEveryRule(tenKeywords);
    QList<VeskArg> args = host.message(QStringLiteral("lobby"), QStringLiteral("ola"),
                                       cleanText(40) + QStringLiteral(" www.example.com"));
    for (auto _ : state) {
        host.deliver(args);
        warnedDb.clear();
        host.keepLogSmall(state);
    }
    reportSends(state, host);
}
BENCHMARK(BM_OffenceWarned);

// Warnings off: the offence is kicked at once with a checked stanza.
void BM_OffenceKicked(benchmark::State &state)
{
    BenchHost &host = BenchHost::instance();
    host.reset();
    host.guardWithEveryRule(tenKeywords);
    host.setChecked(SettingKey::warnFirst, false);
    QList<VeskArg> args = host.message(QStringLiteral("lobby"), QStringLiteral("ola"),
                                       cleanText(40) + QStringLiteral(" www.example.com"));
    for (auto _ : state) {
        host.deliver(args);
        host.keepLogSmall(state);
    }
    reportSends(state, host);
}
BENCHMARK(BM_OffenceKicked);

// Warnings on and the nick already recorded: the kick, and the nick forgotten.
// Recording it again afterwards keeps every iteration a repeat offence.
void BM_RepeatOffenceKicked(benchmark::State &state)
{
    BenchHost &host = BenchHost::instance();
    host.reset();
    host.guardWithEveryRule(tenKeywords);
    const QString nick = QStringLiteral("ola");
    QList<VeskArg> args = host.message(QStringLiteral("lobby"), nick,
                                       cleanText(40) + QStringLiteral(" www.example.com"));
    for (auto _ : state) {
        if (warnedDb.isEmpty())
            warnedDb.append(nick);
        host.deliver(args);
        host.keepLogSmall(state);
    }
    warnedDb.clear();
    reportSends(state, host);
}
BENCHMARK(BM_RepeatOffenceKicked);

} // namespace
