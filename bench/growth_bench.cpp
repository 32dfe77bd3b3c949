// How the cost of one guarded, clean room message grows with the keyword list, the
// message length and the sizes of the two registers. Every rule is on, warnings first.

#include "bench/bench_host.h"

#include "registers/admin_register.h"
#include "registers/warned_register.h"
#include "services/settings_keys.h"

#include <benchmark/benchmark.h>

namespace {

// Fits a complexity curve only where the work is never zero.
void runClean(benchmark::State &state, BenchHost &host, QList<VeskArg> &args)
{
    for (auto _ : state) {
        host.deliver(args);
        host.keepLogSmall(state);
    }
    state.SetItemsProcessed(state.iterations());
    if (state.range(0) > 0)
        state.SetComplexityN(state.range(0));
}

// The keyword list holds N words, none of them in the 60-character message.
void BM_KeywordList(benchmark::State &state)
{
    BenchHost &host = BenchHost::instance();
    host.reset();
    host.guardWithEveryRule(madeUpWords(int(state.range(0))).join(QLatin1Char(' ')) +
                            QLatin1Char(' '));
    QList<VeskArg> args =
        host.message(QStringLiteral("lobby"), QStringLiteral("ola"), cleanText(60));
    runClean(state, host, args);
}
BENCHMARK(BM_KeywordList)->RangeMultiplier(10)->Range(10, 10000)->Complexity();

// The message holds N characters; ten keywords are listed.
void BM_MessageLength(benchmark::State &state)
{
    BenchHost &host = BenchHost::instance();
    host.reset();
    host.guardWithEveryRule(madeUpWords(10).join(QLatin1Char(' ')) + QLatin1Char(' '));
    QList<VeskArg> args = host.message(QStringLiteral("lobby"), QStringLiteral("ola"),
                                       cleanText(int(state.range(0))));
    runClean(state, host, args);
}
BENCHMARK(BM_MessageLength)->RangeMultiplier(10)->Range(10, 10000)->Complexity();

// N other nicks are recorded as warned; a first offence (a link) from a nick that is
// not among them is looked up, warned and recorded behind them, then taken out again.
void BM_WarnedRegister(benchmark::State &state)
{
    BenchHost &host = BenchHost::instance();
    host.reset();
    host.guardWithEveryRule(madeUpWords(10).join(QLatin1Char(' ')) + QLatin1Char(' '));
    const QStringList others = madeUpWords(int(state.range(0)), 5);
    warnedDb = others;
    QList<VeskArg> args = host.message(QStringLiteral("lobby"), QStringLiteral("newcomer"),
                                       cleanText(40) + QStringLiteral(" www.example.com"));
    for (auto _ : state) {
        host.deliver(args);
        if (warnedDb.size() > others.size())
            warnedDb.removeLast();
        host.keepLogSmall(state);
    }
    warnedDb.clear();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WarnedRegister)->Arg(0)->Arg(10)->Arg(100)->Arg(1000)->Arg(10000)->Arg(100000);

// N admins of the room are recorded, the sender is none of them: the exemption gate
// scans the whole register once per message.
void BM_AdminRegister(benchmark::State &state)
{
    BenchHost &host = BenchHost::instance();
    host.reset();
    host.guardWithEveryRule(madeUpWords(10).join(QLatin1Char(' ')) + QLatin1Char(' '));
    for (const QString &nick : madeUpWords(int(state.range(0)), 5))
        adminDb.append(AdminEntry{nick, QStringLiteral("lobby"), QStringLiteral("2")});
    QList<VeskArg> args =
        host.message(QStringLiteral("lobby"), QStringLiteral("ola"), cleanText(60));
    runClean(state, host, args);
    adminDb.clear();
}
BENCHMARK(BM_AdminRegister)->Arg(0)->Arg(10)->Arg(100)->Arg(1000)->Arg(10000)->Arg(100000);

} // namespace

BENCHMARK_MAIN();
