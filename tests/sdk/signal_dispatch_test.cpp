// Signal delivery through connections kept by source and signal must deliver exactly
// what a scan of every connection in connection order delivers, also when handlers
// connect, destroy plug-ins or disconnect everything while a signal is delivered.

#include "tests/support/qt_printers.h"
#include "vesk_host.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// Declared ahead because Journal refers to the plug-ins, while their handlers in turn write to the
// journal.
class DispatchPlugin;

// What the handlers did, in order, and what a handler is to do to others.
struct Journal {
    QStringList calls;
    // Borrowed from the running fixture, whose SetUp sets it; the journal owns no plug-ins.
    std::vector<std::unique_ptr<DispatchPlugin>> *plugins = nullptr;
    // Position in plugins of the one that destroyOther destroys. A test has to set it before that
    // handler runs, as -1 is no valid position.
    int destroyIndex = -1;
};

// Global because a handler is given only the signal and its arguments, with no way to the fixture.
Journal journal;

class DispatchPlugin : public VeskPlugin {
public:
    explicit DispatchPlugin(QString name)
        : m_name(std::move(name))
    {}

    QString getPluginName() override { return m_name; }
    QString getDisplayName() override { return m_name; }
    QString getInfoText(qint32) override { return QString(); }
    QString getAuthor() override { return QString(); }
    QString getDescription() override { return QString(); }
    int getVersion() override { return 1; }
    QString getHomepage() override { return QString(); }
    QString getEmail() override { return QString(); }

    void first(const QString &signal, QList<VeskArg> &)
    {
        journal.calls << m_name + ".first " + signal;
    }
    void second(const QString &signal, QList<VeskArg> &)
    {
        journal.calls << m_name + ".second " + signal;
    }
    // Resetting the pointer leaves an empty place in the vector, so the other plug-ins keep their
    // positions.
    void destroyOther(const QString &signal, QList<VeskArg> &)
    {
        journal.calls << m_name + ".destroyOther " + signal;
        (*journal.plugins)[size_t(journal.destroyIndex)].reset();
    }
    void disconnectEverything(const QString &signal, QList<VeskArg> &)
    {
        journal.calls << m_name + ".disconnectEverything " + signal;
        VeskHost::disconnectAll();
    }
    // Connects to the source "src" whatever the signal came from, so a test has to fire from "src"
    // for the new connections to matter.
    void reconnectSelf(const QString &signal, QList<VeskArg> &)
    {
        journal.calls << m_name + ".reconnectSelf " + signal;
        VeskHost::disconnectAll();
        slotConnect("src", signal, static_cast<Handler>(&DispatchPlugin::first));
        slotConnect("src", signal, static_cast<Handler>(&DispatchPlugin::second));
    }

private:
    QString m_name;
};

// These also serve the random test as values to compare, when it turns a handler back into its
// name.
constexpr auto first = static_cast<VeskPlugin::Handler>(&DispatchPlugin::first);
constexpr auto second = static_cast<VeskPlugin::Handler>(&DispatchPlugin::second);

class SignalDispatchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        VeskHost::disconnectAll();
        VeskHost::acceptAllConnections();
        // Starts each test without calls or a destroy position, then points the journal at this
        // fixture's own vector.
        journal = Journal();
        journal.plugins = &plugins;
    }
    void TearDown() override
    {
        plugins.clear();
        VeskHost::disconnectAll();
    }

    // The reference stays valid as the vector grows, because the vector moves only the owning
    // pointers. It ends when that plug-in is reset.
    DispatchPlugin &add(const QString &name)
    {
        plugins.push_back(std::make_unique<DispatchPlugin>(name));
        return *plugins.back();
    }
    void fire(const char *source, const char *signal)
    {
        QList<VeskArg> args;
        VeskHost::fire(source, signal, args);
    }

    std::vector<std::unique_ptr<DispatchPlugin>> plugins;
};

// The plain model: every connection in order, a delivery scanning all of them.
struct PlainConnection {
    // A position in the fixture's vector and not a pointer, so entries can still be matched after
    // the plug-in was destroyed.
    int plugin;
    QString source;
    QString signal;
    VeskPlugin::Handler handler;
};

TEST_F(SignalDispatchTest, RandomConnectionsDeliverAsAPlainScanDoes)
{
    const char *sources[] = {"one", "two", "three"};
    const char *signals[] = {"tick", "tock"};
    const VeskPlugin::Handler handlers[] = {first, second};
    // The fixed seed makes a failure repeat at the same round and step.
    QRandomGenerator random(7);
    for (int round = 0; round < 50; ++round) {
        // Destroying the plug-ins also drops their connections, so the host starts the round as
        // empty as the new plain list.
        plugins.clear();
        for (int p = 0; p < 4; ++p)
            add(QStringLiteral("p%1").arg(p));
        std::vector<PlainConnection> plain;
        for (int step = 0; step < 60; ++step) {
            // 0 to 4 connect, 5 destroys and 6 to 9 fire. A plug-in destroyed earlier in the round
            // is not made again, so a connect drawn for it falls through to firing.
            const int action = random.bounded(10);
            const int p = random.bounded(4);
            const QString source = sources[random.bounded(3)];
            const QString signal = signals[random.bounded(2)];
            if (action < 5 && plugins[size_t(p)]) {
                const VeskPlugin::Handler handler = handlers[random.bounded(2)];
                plugins[size_t(p)]->slotConnect(source, signal, handler);
                // The same plug-in, source, signal and handler count as one connection, which
                // keeps its first place in the order.
                const bool known = std::any_of(plain.begin(), plain.end(), [&](const auto &c) {
                    return c.plugin == p && c.source == source && c.signal == signal &&
                           c.handler == handler;
                });
                if (!known)
                    plain.push_back({p, source, signal, handler});
            } else if (action == 5) {
                // May hit a plug-in that has already gone; then both this and the erase below do
                // nothing.
                plugins[size_t(p)].reset();
                plain.erase(std::remove_if(plain.begin(), plain.end(),
                                           [p](const auto &c) { return c.plugin == p; }),
                            plain.end());
            } else {
                // The expected calls come from the plain list in the order of connecting, across
                // all plug-ins.
                QStringList expected;
                for (const PlainConnection &c : plain) {
                    if (c.source == source && c.signal == signal)
                        expected << QStringLiteral("p%1.%2 %3")
                                        .arg(c.plugin)
                                        .arg(c.handler == first ? "first" : "second", signal);
                }
                journal.calls.clear();
                QList<VeskArg> args;
                VeskHost::fire(source, signal, args);
                ASSERT_EQ(journal.calls, expected) << "round " << round << " step " << step;
            }
            // Checked after every step, so a connection lost or left behind shows up even if no
            // signal would have reached it.
            ASSERT_EQ(VeskHost::connections().size(), int(plain.size()));
        }
    }
}

TEST_F(SignalDispatchTest, PluginDestroyedDuringDeliveryIsNotCalled)
{
    DispatchPlugin &killer = add("killer");
    DispatchPlugin &victim = add("victim");
    DispatchPlugin &after = add("after");
    killer.slotConnect("src", "tick",
                       static_cast<VeskPlugin::Handler>(&DispatchPlugin::destroyOther));
    victim.slotConnect("src", "tick", first);
    after.slotConnect("src", "tick", first);
    // Position 1 is the victim, the second plug-in added.
    journal.destroyIndex = 1;
    fire("src", "tick");
    // The victim was connected when the signal began and is skipped, yet "after", which stands
    // behind it, still gets its turn.
    EXPECT_EQ(journal.calls, (QStringList{"killer.destroyOther tick", "after.first tick"}));
}

TEST_F(SignalDispatchTest, DisconnectingEverythingDuringDeliveryStopsIt)
{
    DispatchPlugin &a = add("a");
    DispatchPlugin &b = add("b");
    a.slotConnect("src", "tick",
                  static_cast<VeskPlugin::Handler>(&DispatchPlugin::disconnectEverything));
    b.slotConnect("src", "tick", first);
    fire("src", "tick");
    EXPECT_EQ(journal.calls, QStringList{"a.disconnectEverything tick"});
    // The second signal finds no connections at all, so the journal still holds the single call
    // from the first.
    fire("src", "tick");
    EXPECT_EQ(journal.calls, QStringList{"a.disconnectEverything tick"});
}

TEST_F(SignalDispatchTest, ConnectionRemadeDuringDeliveryIsStillDelivered)
{
    // The handler drops every connection and makes "first" and "second" anew; "second"
    // stood when the signal began, so it runs; "first" had not, so it waits.
    DispatchPlugin &a = add("a");
    a.slotConnect("src", "tick", static_cast<VeskPlugin::Handler>(&DispatchPlugin::reconnectSelf));
    a.slotConnect("src", "tick", second);
    fire("src", "tick");
    EXPECT_EQ(journal.calls, (QStringList{"a.reconnectSelf tick", "a.second tick"}));
    journal.calls.clear();
    fire("src", "tick");
    // The connection to reconnectSelf went with the rest, so only the two new ones are left, in
    // the order the handler made them.
    EXPECT_EQ(journal.calls, (QStringList{"a.first tick", "a.second tick"}));
}

TEST_F(SignalDispatchTest, ConnectionsListKeepsConnectionOrderAcrossSignals)
{
    DispatchPlugin &a = add("a");
    DispatchPlugin &b = add("b");
    a.slotConnect("one", "tick", first);
    b.slotConnect("two", "tock", first);
    a.slotConnect("two", "tick", second);
    b.slotConnect("one", "tick", second);
    // Takes away the first and third connections, both of them a's, and ends the life of what a
    // refers to. The remaining two belong to different signals and must still be listed in the
    // order they were made.
    plugins[0].reset();
    const QList<VeskConnection> left = VeskHost::connections();
    ASSERT_EQ(left.size(), 2);
    EXPECT_EQ(left[0].sourceId, "two");
    EXPECT_EQ(left[0].signal, "tock");
    EXPECT_EQ(left[1].sourceId, "one");
    EXPECT_EQ(left[1].handler, second);
}

} // namespace
