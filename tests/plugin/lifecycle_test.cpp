// Start-up, protocols loaded later, quit and unload, as the log traces them.

#include "tests/support/plugin_fixture.h"

#include "plugin/kestrix_plugin.h"
#include "services/diagnostic_log.h"

#include <memory>
#include <vector>

using Lines = QStringList;

namespace {

// Drives the plug-in through start-up, late protocol loading, quit, unload and repeated start-up,
// and checks two traces of it: the lines in the log and the connections the host records. Start-up
// connects the registered protocols first and the core signals after them, so the tests compare
// whole lists in order. A test that needs a host without protocols has to unregister sim before it
// calls start().
const Lines &startupLines = HostPlay::startupLogLines();

// (source, signal) of every connection, in connection order.
QStringList connectedSignals()
{
    // The receiver is checked along the way, so a connection to an object other than kestrixPlugin
    // fails the calling test even when the signal names match.
    QStringList signalNames;
    for (const VeskConnection &connection : VeskHost::connections()) {
        EXPECT_EQ(connection.object, &kestrixPlugin);
        signalNames << connection.sourceId + QLatin1Char(' ') + connection.signal;
    }
    return signalNames;
}

// Kept in the order in which one protocol's signals are connected, as the lists are compared
// element by element.
const QStringList simSignals = {
    "sim conference_message_received",
    "sim conference_buddy_joined",
    "sim conference_buddy_changed",
};
const QStringList coreSignals = {
    "__VeskPluginCore protocol_loaded",
    "__VeskPluginCore app_quitting",
};

class LifecycleTest : public PluginFixture {};

TEST_F(LifecycleTest, StartWithoutProtocolsConnectsOnlyTheCoreSignals)
{
    VeskHost::unregisterProtocol(&sim());
    EXPECT_TRUE(start());
    EXPECT_EQ(logLines(), startupLines);
    EXPECT_EQ(connectedSignals(), coreSignals);
}

TEST_F(LifecycleTest, StartConnectsEveryRegisteredProtocolInOrder)
{
    addProtocol("second", "you");
    EXPECT_TRUE(start());
    EXPECT_EQ(logLines(), startupLines);
    // sim was registered before "second", so its three signals come first; the core signals close
    // the list.
    const QStringList expected =
        simSignals +
        QStringList{"second conference_message_received", "second conference_buddy_joined",
                    "second conference_buddy_changed"} +
        coreSignals;
    EXPECT_EQ(connectedSignals(), expected);
}

TEST_F(LifecycleTest, ManyProtocolsAreConnectedInTheOrderTheyStandRegistered)
{
    // Enough protocols, a third of them unregistered and a third destroyed before the
    // start, that the host's records of them are tidied more than once.
    std::vector<std::unique_ptr<VeskSimProtocol>> protocols;
    for (int n = 0; n < 3000; ++n) {
        protocols.push_back(
            std::make_unique<VeskSimProtocol>(QStringLiteral("p%1").arg(n), QStringLiteral("me")));
        VeskHost::registerProtocol(protocols.back().get());
    }
    // Of each three neighbours the first is unregistered, the second destroyed while still
    // registered, and the third kept. For n = 0 that leaves p2, for n = 2997 it leaves p2999, so
    // 1000 of the 3000 remain. The index n + 1 reaches 2998 at most and stays inside the vector.
    for (int n = 0; n < 3000; n += 3) {
        VeskHost::unregisterProtocol(protocols[size_t(n)].get());
        protocols[size_t(n) + 1].reset();
    }
    // Registered again it stands last; a protocol registered twice stays where it was.
    VeskHost::registerProtocol(protocols[0].get());
    VeskHost::registerProtocol(protocols[2].get());
    QStringList expected = simSignals;
    // The kept protocols start at p2 and follow in steps of three; p0, registered anew, comes
    // after p2999.
    for (int n = 2; n < 3000; n += 3)
        expected << QStringLiteral("p%1 conference_message_received").arg(n)
                 << QStringLiteral("p%1 conference_buddy_joined").arg(n)
                 << QStringLiteral("p%1 conference_buddy_changed").arg(n);
    expected << "p0 conference_message_received"
             << "p0 conference_buddy_joined"
             << "p0 conference_buddy_changed";
    EXPECT_TRUE(start());
    EXPECT_EQ(connectedSignals(), expected + coreSignals);
    // Destroying the protocols must also take them off the host's list, with no call to
    // unregisterProtocol, which leaves sim alone.
    protocols.clear();
    EXPECT_EQ(VeskPluginManager::getInstance()->getRegisteredProtocols(),
              QList<VeskProtocol *>{&sim()});
}

TEST_F(LifecycleTest, ProtocolLoadedLaterIsConnected)
{
    VeskHost::unregisterProtocol(&sim());
    start();
    takeLog();
    // The protocol travels as the second argument. The cast to VeskPlugin pointer makes the
    // argument carry the base type, as a loaded plug-in is announced by that type and not as a
    // protocol.
    fireCore("protocol_loaded", {VeskArg(), VeskArg(static_cast<VeskPlugin *>(&sim()))});
    EXPECT_EQ(takeLog(), (Lines{"Protocol Loaded Signal beeing processed ... \n",
                                "Protocol Loaded Signal handler exit \n"}));
    // The order is the reverse of a normal start: the core signals were connected by start(),
    // those of sim only when the signal arrived.
    EXPECT_EQ(connectedSignals(), coreSignals + simSignals);
}

TEST_F(LifecycleTest, ProtocolConnectedTwiceIsAskedForAgainAndDeliveredOnce)
{
    start();
    // sim was already connected by start(), so this asks for the same three connections a second
    // time.
    fireCore("protocol_loaded", {VeskArg(), VeskArg(static_cast<VeskPlugin *>(&sim()))});
    EXPECT_EQ(connectedSignals(), simSignals + coreSignals);
    takeLog();
    join("lobby", "ola", 1);
    // The number of log lines shows the number of deliveries: a doubled connection would trace
    // this one join twice.
    EXPECT_EQ(takeLog().count("Bud_joined() \n"), 1);
}

TEST_F(LifecycleTest, ProtocolLoadedWithoutAProtocolConnectsNothing)
{
    // Each case lacks a protocol in the second position. In "one argument" sim is passed, but as
    // the first argument, where it must not be picked up.
    const struct {
        const char *name;
        QList<VeskArg> args;
    } cases[] = {
        {"no arguments", {}},
        {"one argument", {VeskArg(static_cast<VeskPlugin *>(&sim()))}},
        {"a text in place of the plug-in", {VeskArg(), VeskArg("sim")}},
        {"an empty argument", {VeskArg(), VeskArg()}},
    };
    VeskHost::unregisterProtocol(&sim());
    start();
    for (const auto &c : cases) {
        takeLog();
        fireCore("protocol_loaded", c.args);
        EXPECT_EQ(takeLog(),
                  (Lines{"Protocol Loaded Signal beeing processed ... \n",
                         "protocol_loaded signal carries no protocol - nothing connected \n",
                         "Protocol Loaded Signal handler exit \n"}))
            << c.name;
        EXPECT_EQ(connectedSignals(), coreSignals) << c.name;
    }
}

TEST_F(LifecycleTest, RefusedProtocolLoadedConnectionFailsStartUp)
{
    VeskHost::refuseConnections("__VeskPluginCore", "protocol_loaded");
    EXPECT_FALSE(start());
    EXPECT_EQ(logLines(), startupLines);
    // The refusal does not cut start-up short: the protocol's signals and app_quitting are
    // connected all the same, and only the return value tells of the failure.
    EXPECT_EQ(connectedSignals(), simSignals + QStringList{"__VeskPluginCore app_quitting"});
}

TEST_F(LifecycleTest, RefusedOtherConnectionsDoNotFailStartUp)
{
    // One core signal and one protocol signal are refused together; neither may turn the result of
    // start() into false.
    VeskHost::refuseConnections("__VeskPluginCore", "app_quitting");
    VeskHost::refuseConnections("sim", "conference_message_received");
    EXPECT_TRUE(start());
}

TEST_F(LifecycleTest, QuitThenUnloadEndsWithTheQuitLine)
{
    start();
    fireCore("app_quitting");
    kestrixPlugin.unloadPlugin();
    // Unloading after a quit adds no closing line of its own, because the quit has already ended
    // the log.
    EXPECT_EQ(logLines(),
              startupLines + Lines{"Vesk Quiting - Kestrix Plugin 0.0.11 logging stopped. \n"});
    EXPECT_FALSE(logFile.isOpen());
}

TEST_F(LifecycleTest, UnloadAloneEndsWithTheUnloadLine)
{
    start();
    kestrixPlugin.unloadPlugin();
    EXPECT_EQ(logLines(),
              startupLines + Lines{"Kestrix Plugin 0.0.13 unloading - Logging Stopped. \n"});
    EXPECT_FALSE(logFile.isOpen());
}

TEST_F(LifecycleTest, HandlersStayConnectedAfterQuitButLogNothing)
{
    start();
    fireCore("app_quitting");
    // This join reaches a handler that is still connected, but the quit line must remain the last
    // one in the log.
    join("lobby", "ola", 2);
    EXPECT_EQ(connectedSignals(), simSignals + coreSignals);
    EXPECT_EQ(logLines().last(), "Vesk Quiting - Kestrix Plugin 0.0.11 logging stopped. \n");
}

TEST_F(LifecycleTest, SecondStartUpEmptiesTheLogAndConnectsAgain)
{
    start();
    join("lobby", "ola", 1);
    kestrixPlugin.unloadPlugin();
    // Drops the connections of the first run, so that those found at the end can only come from
    // the second start-up.
    VeskHost::disconnectAll();
    EXPECT_TRUE(start());
    EXPECT_EQ(logLines(), startupLines);
    EXPECT_EQ(connectedSignals(), simSignals + coreSignals);
}

TEST_F(LifecycleTest, SecondStartUpWhileRunningReopensTheLog)
{
    start();
    join("lobby", "ola", 1);
    EXPECT_TRUE(start());
    // The lines of the join are gone and the start-up lines stand there once, so the log was
    // emptied and not continued. The connections are not doubled either, although nothing was
    // disconnected in between.
    EXPECT_EQ(logLines(), startupLines);
    EXPECT_EQ(connectedSignals(), simSignals + coreSignals);
}

TEST_F(LifecycleTest, IdentityAnswers)
{
    EXPECT_EQ(kestrixPlugin.getPluginName(), "KestrixPlugin");
    EXPECT_EQ(kestrixPlugin.getDisplayName(), "Kestrix Plugin");
    EXPECT_EQ(kestrixPlugin.getVersion(), 13);
    EXPECT_EQ(kestrixPlugin.getDescription(),
              QString::fromUtf8("Bot pilnujący pokojów na czatach veskowych"));
    EXPECT_EQ(kestrixPlugin.getAuthor(), QString::fromUtf8("Zespół Kestrix"));
    EXPECT_FALSE(kestrixPlugin.getHomepage().isEmpty());
    EXPECT_TRUE(kestrixPlugin.getEmail().contains('@'));
    // The information text is empty whatever number is passed, here zero, both signs and the
    // largest qint32.
    for (qint32 value : {0, 1, -1, 0x7fffffff})
        EXPECT_EQ(kestrixPlugin.getInfoText(value), QString()) << value;
}

} // namespace
