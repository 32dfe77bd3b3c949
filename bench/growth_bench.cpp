// How the cost of one guarded, clean room message grows with the keyword list, the
// message length and the sizes of the two registers. Every rule is on, warnings first.

#include "bench/bench_host.h"

#include "registers/admin_register.h"
#include "registers/warned_register.h"
#include "services/diagnostic_log.h"
#include "services/settings_keys.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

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
// The label gives what the register and its index take per recorded nick beyond the
// nick's own text, measured on the heap.
void BM_WarnedRegister(benchmark::State &state)
{
    BenchHost &host = BenchHost::instance();
    host.reset();
    host.guardWithEveryRule(madeUpWords(10).join(QLatin1Char(' ')) + QLatin1Char(' '));
    const QStringList others = madeUpWords(int(state.range(0)), 5);
    // The index lets go of what an earlier run left in the register before the count.
    warnedDb.clear();
    FindWarned(QStringLiteral("newcomer"));
    const size_t heapBefore = mallinfo2().uordblks;
    warnedDb = others;
    warnedDb.detach();
    FindWarned(QStringLiteral("newcomer"));
    const size_t heapAfter = mallinfo2().uordblks;
    const QString newcomer = QStringLiteral("newcomer");
    QList<VeskArg> args = host.message(QStringLiteral("lobby"), newcomer,
                                       cleanText(40) + QStringLiteral(" www.example.com"));
    for (auto _ : state) {
        {
            // The removal's log line joins the handler's in its one write.
            LogBatch batch;
            host.deliver(args);
            RemoveWarned(newcomer);
        }
        host.keepLogSmall(state);
    }
    warnedDb.clear();
    state.SetItemsProcessed(state.iterations());
    // A label, not a counter: the table's other rows have no such column.
    if (!others.isEmpty())
        state.SetLabel(QStringLiteral("%1 bytes/nick")
                           .arg(double(heapAfter - heapBefore) / double(others.size()), 0, 'f', 1)
                           .toStdString());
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
