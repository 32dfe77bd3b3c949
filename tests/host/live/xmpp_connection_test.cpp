// The connection's states on a real QXmppClient against the server the test starts:
// the first login, a loss and the fresh login after the wait, stopping, and a first
// login that fails for good.
#include "host/live/xmpp_connection.h"

#include "tests/host/live/captured_console.h"
#include "tests/host/live/event_wait.h"
#include "tests/host/live/live_room_fixture.h"
#include "tests/host/live/tcp_relay.h"
#include "tests/support/qt_printers.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <memory>

namespace {

const QString password = QStringLiteral("bot-Pa55-w0rd");

// One connection with what it signalled.
struct WatchedConnection {
    WatchedConnection(const XmppAccount &account)
        : connection(client, account)
    {
        QObject::connect(&connection, &XmppConnection::loggedIn,
                         [this](bool afterLoss) { logins << afterLoss; });
        QObject::connect(&connection, &XmppConnection::lost, [this] { ++losses; });
        QObject::connect(&connection, &XmppConnection::startFailed,
                         [this](const QString &reason) { failures << reason; });
    }

    // Must stand before connection, which is constructed with it and so has to be destroyed first.
    QXmppClient client;
    XmppConnection connection;
    QList<bool> logins;
    int losses = 0;
    QStringList failures;
};

} // namespace

class XmppConnectionTest : public ::testing::TestWithParam<Server> {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp() keeps the test body from running, so the tests can take a
        // started server for granted.
        ASSERT_TRUE(m_server.addAccount(QStringLiteral("bot"), password))
            << m_server.errorText().toStdString();
        ASSERT_TRUE(m_server.start()) << m_server.errorText().toStdString();
    }

    // The port picks the path: the server's own port connects directly, a relay's port lets the
    // test break the connection.
    XmppAccount account(int port) const
    {
        XmppAccount account;
        account.jid = QStringLiteral("bot@localhost");
        account.password = password;
        account.host = QStringLiteral("127.0.0.1");
        account.port = port;
        account.tlsRequired = false;
        account.nick = QStringLiteral("bot");
        return account;
    }

    std::unique_ptr<XmppTestServer> m_ownServer = makeServer(GetParam());
    // Bound to the object m_ownServer holds, so it must be declared after it.
    XmppTestServer &m_server = *m_ownServer;
    CapturedConsole m_printed;
};

// Logs in through the relay, breaks it once and follows the connection through BackingOff to a
// second login. The relay still listens after the break, so the second attempt reaches the server
// through the same port.
TEST_P(XmppConnectionTest, ALostConnectionLogsInAfreshAfterTheWait)
{
    TcpRelay relay(m_server.port());
    WatchedConnection watched(account(relay.port()));
    watched.connection.start();
    EXPECT_EQ(watched.connection.state(), ConnectionStates::State::Connecting);
    ASSERT_TRUE(waitUntil([&] { return !watched.logins.isEmpty(); }));
    // The flag is false for a first login and true for one that follows a loss, so the whole run
    // yields false, then true.
    EXPECT_EQ(watched.logins, QList<bool>{false});
    EXPECT_TRUE(watched.connection.isOpen());

    // The server keeps the session of a broken stream and would let it be resumed.
    relay.breakConnections();
    ASSERT_TRUE(waitUntil([&] { return watched.losses == 1; }));
    QElapsedTimer waited;
    // Starts only once the loss has been noticed, so it can measure slightly less than the real
    // wait.
    waited.start();
    EXPECT_EQ(watched.connection.state(), ConnectionStates::State::BackingOff);
    EXPECT_FALSE(watched.connection.isOpen());
    const QStringList notes = m_printed.takeLines();
    // Fatal, because first() below needs a list that is not empty.
    ASSERT_EQ(notes.size(), 1);
    EXPECT_TRUE(notes.first().startsWith(
        QStringLiteral("vesk-host: lost the connection to 127.0.0.1:%1: ").arg(relay.port())))
        << notes.first().toStdString();
    EXPECT_TRUE(notes.first().endsWith(QStringLiteral("; connecting again in 0.5 s")));
    ASSERT_TRUE(waitUntil([&] { return watched.logins.size() == 2; }));
    // The announced wait is 500 ms; the limit of 450 leaves 50 ms for the late start of the timer.
    EXPECT_GE(waited.elapsed(), 450);
    EXPECT_TRUE(watched.logins.last());
    EXPECT_EQ(watched.connection.state(), ConnectionStates::State::Connected);
    // A resumed session would also count as connected; NewStream shows that the second login began
    // a session of its own.
    EXPECT_EQ(watched.client.streamManagementState(), QXmppClient::NewStream);
    EXPECT_TRUE(watched.failures.isEmpty());
}

// Stops one connection while it is logged in and another while it waits to reconnect. Both
// callbacks raise the same counter, so a final value of 1 means that only the first one ran.
TEST_P(XmppConnectionTest, StoppingSaysFarewellWhileUpAndCancelsTheNextAttempt)
{
    WatchedConnection up(account(m_server.port()));
    up.connection.start();
    ASSERT_TRUE(waitUntil([&] { return !up.logins.isEmpty(); }));
    int farewells = 0;
    up.connection.stop([&] { ++farewells; });
    // Checked with no wait after stop(), so the callback must have run, and the client must have
    // disconnected, before stop() returned.
    EXPECT_EQ(farewells, 1);
    EXPECT_EQ(up.connection.state(), ConnectionStates::State::Stopping);
    EXPECT_EQ(up.client.state(), QXmppClient::DisconnectedState);

    TcpRelay relay(m_server.port());
    WatchedConnection waiting(account(relay.port()));
    waiting.connection.start();
    ASSERT_TRUE(waitUntil([&] { return !waiting.logins.isEmpty(); }));
    relay.breakConnections();
    ASSERT_TRUE(waitUntil([&] { return waiting.losses == 1; }));
    // The loss has been signalled and the next attempt is still pending here, so there is no
    // stream to say farewell on.
    waiting.connection.stop([&] { ++farewells; });
    // Twice the 0.5 s wait that follows a first loss, so an attempt that was not cancelled would
    // have time to log in and make logins.size() 2.
    runEventsFor(1000);
    EXPECT_EQ(farewells, 1);
    EXPECT_EQ(waiting.logins.size(), 1);
    EXPECT_EQ(waiting.connection.state(), ConnectionStates::State::Stopping);
}

// The order of the cases matters: the second stops the server and nothing starts it again, while
// the first needs it running to have the password refused. A new case that needs the server
// belongs before the one that stops it.
TEST_P(XmppConnectionTest, AFailedFirstLoginSaysWhyAndIsNotTriedAgain)
{
    const struct {
        const char *name;
        bool rightPassword;
        bool serverListening;
        const char *reasonStart;
    } cases[] = {
        {"a wrong password", false, true,
         "the server refused the login of bot@localhost: not-authorized"},
        {"nothing listening", true, false, "cannot reach the server 127.0.0.1:"},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        if (!testCase.serverListening)
            m_server.stop();
        XmppAccount wrong = account(m_server.port());
        if (!testCase.rightPassword)
            wrong.password = QStringLiteral("Wr0ng-Secret-42");
        // A new connection for each case, so failures, logins and losses start from nothing.
        WatchedConnection watched(wrong);
        watched.connection.start();
        // Being fatal, this ends the whole test when no failure arrives, and later cases are not
        // run.
        ASSERT_TRUE(waitUntil([&] { return !watched.failures.isEmpty(); }));
        EXPECT_TRUE(watched.failures.first().startsWith(QLatin1String(testCase.reasonStart)))
            << watched.failures.first().toStdString();
        EXPECT_EQ(watched.connection.state(), ConnectionStates::State::Disconnected);
        // Longer than the first wait of a reconnection.
        runEventsFor(1000);
        // Still one entry after the pause: a second attempt would have failed the same way and
        // added another.
        EXPECT_EQ(watched.failures.size(), 1);
        EXPECT_TRUE(watched.logins.isEmpty());
        EXPECT_EQ(watched.losses, 0);
    }
}

// Runs each test above once for every value of everyServer(); the fixture hands that value to
// makeServer().
INSTANTIATE_TEST_SUITE_P(Servers, XmppConnectionTest, everyServer(), serverTestName);
