// How a session's start grows with the protocols loaded, beside its floor.
//
// BM_StartUp/N: one session with N protocols besides the bench's own: each made with its
// account and registered, the plug-in started (the log emptied, three connections per
// protocol and two to the core), then every protocol unregistered and destroyed and the
// plug-in's connections dropped, as a host that shuts down does.
//
// BM_FloorStartUp/N does the same work with plain records: the objects with their ids
// and accounts, the order of registration, each connection recorded and findable by
// source and signal, the start-up's log lines written in one write to a file emptied
// first, and everything freed again.

#include "bench/bench_host.h"

#include "harness/host_play.h"
#include "plugin/kestrix_plugin.h"
#include "services/diagnostic_log.h"

#include <QFile>
#include <QHash>
#include <QPair>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

QString protocolId(int n) { return QStringLiteral("protocol%1").arg(n); }

// One session as BM_StartUp times it; with `check`, whether every protocol was connected.
bool session(int count, bool check)
{
    HostPlay::resetPlugin();
    std::vector<std::unique_ptr<VeskSimProtocol>> protocols;
    protocols.reserve(size_t(count));
    for (int n = 0; n < count; ++n) {
        protocols.push_back(std::make_unique<VeskSimProtocol>(protocolId(n), QStringLiteral("me")));
        VeskHost::registerProtocol(protocols.back().get());
    }
    kestrixPlugin.initPlugin();
    // The bench's own protocol, registered once for the whole program, is connected too.
    const bool connected = !check || VeskHost::connections().size() == 3 * (count + 1) + 2;
    for (const auto &protocol : protocols)
        VeskHost::unregisterProtocol(protocol.get());
    protocols.clear();
    HostPlay::resetPlugin();
    return connected;
}

void BM_StartUp(benchmark::State &state)
{
    BenchHost &host = BenchHost::instance();
    const int count = int(state.range(0));
    if (!session(count, true))
        state.SkipWithError("not every protocol was connected");
    for (auto _ : state)
        session(count, false);
    state.SetItemsProcessed(state.iterations() * count);
    // The other benchmarks find the plug-in started on the bench's one protocol.
    host.reset();
}
BENCHMARK(BM_StartUp)->RangeMultiplier(10)->Range(1, 100000)->Unit(benchmark::kMillisecond);

struct FloorAccount {
    QString uid;
};

struct FloorProtocol {
    QString id;
    std::unique_ptr<FloorAccount> account;
};

struct FloorConnection {
    QString sourceId;
    QString signal;
    const void *object;
    int handler;
};

void BM_FloorStartUp(benchmark::State &state)
{
    QByteArray startupLog;
    for (const QString &line : HostPlay::startupLogLines())
        startupLog += line.toLatin1();
    BenchHost::instance().reset();
    if (pluginLogSoFar() != startupLog)
        stopBench("the floor's start-up log is not the plug-in's");
    const QString protocolSignals[] = {QStringLiteral("conference_message_received"),
                                       QStringLiteral("conference_buddy_joined"),
                                       QStringLiteral("conference_buddy_changed")};
    const QString core = QString::fromLatin1(VeskHost::coreSourceId);
    const QString coreSignals[] = {QStringLiteral("protocol_loaded"),
                                   QStringLiteral("app_quitting")};
    const int count = int(state.range(0));
    const int plugin = 0;
    for (auto _ : state) {
        std::vector<std::unique_ptr<FloorProtocol>> protocols;
        protocols.reserve(size_t(count));
        for (int n = 0; n < count; ++n) {
            protocols.push_back(std::make_unique<FloorProtocol>());
            protocols.back()->id = protocolId(n);
            protocols.back()->account =
                std::make_unique<FloorAccount>(FloorAccount{QStringLiteral("me")});
        }
        std::vector<FloorProtocol *> registered;
        registered.reserve(size_t(count));
        for (const auto &protocol : protocols)
            registered.push_back(protocol.get());
        const int file = ::open("floor_startup_log.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        std::vector<FloorConnection> connections;
        connections.reserve(size_t(3 * count + 2));
        QHash<QPair<QString, QString>, int> bySignal;
        bySignal.reserve(3 * count + 2);
        auto connect = [&](const QString &source, const QString &signal, int handler) {
            bySignal.insert(qMakePair(source, signal), int(connections.size()));
            connections.push_back(FloorConnection{source, signal, &plugin, handler});
        };
        for (const FloorProtocol *protocol : registered) {
            for (int s = 0; s < 3; ++s)
                connect(protocol->id, protocolSignals[s], s);
        }
        for (int s = 0; s < 2; ++s)
            connect(core, coreSignals[s], 3 + s);
        if (file < 0 ||
            ::write(file, startupLog.constData(), size_t(startupLog.size())) != startupLog.size())
            stopBench("cannot write floor_startup_log.txt");
        ::close(file);
        benchmark::DoNotOptimize(bySignal.size());
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_FloorStartUp)->RangeMultiplier(10)->Range(1, 100000)->Unit(benchmark::kMillisecond);

} // namespace
