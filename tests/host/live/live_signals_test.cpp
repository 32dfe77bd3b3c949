// What an operator's signals do to a live bot: every signal that ends a daemon lets the
// bot leave the rooms and shut the plug-in down first; SIGHUP reads the settings again.
#include "tests/host/live/live_room_fixture.h"

#include "tests/host/live/event_wait.h"

#include <QFile>

#include <csignal>

namespace {

const QString linkText = QStringLiteral("see www.example.com now");
const QString warningPart = QStringLiteral("OSTRZEGAM");

QString logText(const QString &path)
{
    QFile log(path);
    return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
}

} // namespace

// Each signal on one server: leaving the rooms on the way out is checked on both by
// LiveConnectionTest's SIGINT and SIGTERM.
class StopSignalTest : public LiveRoomTest, public ::testing::WithParamInterface<int> {};

TEST_P(StopSignalTest, LetsThePluginShutDownAndEndsWithStatusZero)
{
    startBot(linkSettings());
    ASSERT_EQ(::kill(pid_t(m_bot.processId()), GetParam()), 0);
    ASSERT_TRUE(m_bot.waitForExit());
    EXPECT_EQ(m_bot.exitCode(), 0) << m_bot.errText().toStdString();
    // The shut-down steps ran: the plug-in was told that the messenger quits.
    EXPECT_TRUE(
        logText(workPath(QStringLiteral("krx_log.txt"))).contains(QStringLiteral("Vesk Quiting")));
}

INSTANTIATE_TEST_SUITE_P(EverySignalThatEndsADaemon, StopSignalTest,
                         ::testing::Values(SIGINT, SIGTERM, SIGQUIT, SIGUSR1));

class LiveSighupTest : public LiveServersTest {};

TEST_P(LiveSighupTest, SighupReadsTheSettingsAgainAndTheBotGoesOnGuarding)
{
    startBot(linkSettings());
    ChatUser &ola = user(QStringLiteral("ola"));
    ASSERT_TRUE(ola.join(room, QStringLiteral("ola")));
    // Unchanged on disk, read again all the same when the operator asks.
    ASSERT_EQ(::kill(pid_t(m_bot.processId()), SIGHUP), 0);
    EXPECT_TRUE(m_bot.waitForErrText(QStringLiteral("read again and applied")));
    EXPECT_TRUE(m_bot.running());
    ola.say(room, linkText);
    EXPECT_TRUE(ola.waitForMessage(room, QStringLiteral("bot"), warningPart));
}

INSTANTIATE_TEST_SUITE_P(Servers, LiveSighupTest, everyServer(), serverTestName);
