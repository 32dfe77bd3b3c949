// The SDK's cost of delivering one signal while N protocols are loaded, each with the
// three conference signals connected, as the guard bot connects them: the delivery
// alone, to a handler that only counts.

#include "vesk_host.h"

#include <benchmark/benchmark.h>

namespace {

class CountingPlugin : public VeskPlugin {
public:
    QString getPluginName() override { return QStringLiteral("counting"); }
    QString getDisplayName() override { return getPluginName(); }
    QString getInfoText(qint32) override { return QString(); }
    QString getAuthor() override { return QString(); }
    QString getDescription() override { return QString(); }
    int getVersion() override { return 1; }
    QString getHomepage() override { return QString(); }
    QString getEmail() override { return QString(); }

    void count(const QString &, QList<VeskArg> &) { ++delivered; }

    qint64 delivered = 0;
};

void BM_SignalDispatch(benchmark::State &state)
{
    // The bench's other programs leave their own connections; this one needs none.
    const QList<VeskConnection> others = VeskHost::connections();
    VeskHost::disconnectAll();
    {
        CountingPlugin plugin;
        const auto handler = static_cast<VeskPlugin::Handler>(&CountingPlugin::count);
        const int protocols = int(state.range(0));
        for (int p = 0; p < protocols; ++p) {
            const QString source = QStringLiteral("protocol%1").arg(p);
            for (const char *signal : {"conference_message_received", "conference_buddy_joined",
                                       "conference_buddy_changed"})
                plugin.slotConnect(source, QString::fromLatin1(signal), handler);
        }
        // The protocol in the middle: neither the first nor the last connected.
        const QString source = QStringLiteral("protocol%1").arg(protocols / 2);
        const QString signal = QStringLiteral("conference_message_received");
        QList<VeskArg> args;
        for (auto _ : state)
            VeskHost::fire(source, signal, args);
        if (plugin.delivered != state.iterations())
            state.SkipWithError("not every signal was delivered once");
        state.SetItemsProcessed(state.iterations());
    }
    for (const VeskConnection &c : others)
        c.object->slotConnect(c.sourceId, c.signal, c.handler);
}
BENCHMARK(BM_SignalDispatch)->Arg(1)->Arg(100)->Arg(10000);

} // namespace
