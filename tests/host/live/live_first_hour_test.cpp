// A new operator's first hour: the trial server of examples/live/ started by
// scripts/demo --server-only with the bot on the example files, what the bot says at
// start and at join about its rights and about rooms it joins but does not guard (and the
// reverse), a TLS failure on loopback that names the way without TLS, and the closing
// line of a live run.
#include "tests/host/live/live_room_fixture.h"

#include "tests/host/live/event_wait.h"

#include <QDir>
#include <QJsonArray>
#include <QProcess>
#include <QRegularExpression>

#include <csignal>

namespace {

// Checks what a newcomer meets when running the bot: the trial server started by a script, and the
// notes on standard error about rooms, rights, TLS and the closing count. The first test stands
// apart from the fixture, because its server belongs to the script: it reads the account path from
// the script's output, runs the bot and one user against that port, then stops the bot before the
// script. The other tests use the fixture's server and `m_bot`, and vary who opens a room first
// and what the account and settings files name. They wait for a note or for the process to end
// before checking the text.
const QString linkText = QStringLiteral("free stuff at www.example.net");
const QString warningPart = QStringLiteral("OSTRZEGAM");

} // namespace

TEST(TrialServerTest, TheExampleBotGuardsTheExampleRoomUntilCtrlCStopsTheServer)
{
    const int port = freePort();
    // Port 0 stands for no free port found, and the script could not be given a usable number.
    ASSERT_NE(port, 0);
    QProcess script;
    // Kept apart so that error output cannot land in the middle of the text that is searched
    // below.
    script.setProcessChannelMode(QProcess::SeparateChannels);
    script.start(QStringLiteral("bash"),
                 {QStringLiteral(HOST_SOURCE_DIR "/scripts/demo"), QStringLiteral("--server-only"),
                  QStringLiteral("--port"), QString::number(port)});
    QByteArray shown;
    // Output arrives in pieces, so it is gathered until the Ctrl-C hint shows that the server is
    // up. The wait also ends when the script exits, so an early failure does not use up the 30
    // seconds; the next assertion tells the two endings apart.
    ASSERT_TRUE(waitUntil(
        [&] {
            shown += script.readAllStandardOutput();
            return shown.contains("Ctrl-C") || script.state() == QProcess::NotRunning;
        },
        30000))
        << shown.toStdString();
    ASSERT_TRUE(shown.contains("Ctrl-C"))
        << shown.toStdString() << script.readAllStandardError().toStdString();
    // The port in the pattern ties the line to this run. The captured folder ends at the first
    // white space, and both the account path and the final check for removal are built from it.
    const QRegularExpressionMatch folder =
        QRegularExpression(QStringLiteral("runs on 127\\.0\\.0\\.1:%1, from (\\S+)").arg(port))
            .match(QString::fromUtf8(shown));
    ASSERT_TRUE(folder.hasMatch()) << shown.toStdString();
    const QString account = folder.captured(1) + QStringLiteral("/bot.account.json");
    EXPECT_TRUE(shown.contains(account.toUtf8())) << shown.toStdString();

    // Declared before the bot, so it is destroyed after it and the working folder outlasts the
    // process that runs in it.
    QTemporaryDir work;
    BotProcess bot;
    bot.start(work.path(), {QStringLiteral("--account"), account, QStringLiteral("--settings"),
                            QStringLiteral(HOST_SOURCE_DIR "/examples/live/lobby.settings.json"),
                            QStringLiteral("--output"), QStringLiteral("jsonl")});
    // anna comes in after this, so that her links reach the bot as live messages.
    ASSERT_TRUE(bot.waitForAction(joinedAction(LiveRoomTest::room))) << bot.errText().toStdString();
    // The example's account and settings name the same room: nothing to warn about.
    EXPECT_FALSE(bot.errText().contains(QStringLiteral("warning"))) << bot.errText().toStdString();

    // Created by hand with the script's port, and therefore logged in explicitly before joining.
    ChatUser anna(QStringLiteral("anna"), QStringLiteral("anna-trial"), port);
    ASSERT_TRUE(anna.login());
    ASSERT_TRUE(anna.join(LiveRoomTest::room, QStringLiteral("anna")));
    anna.say(LiveRoomTest::room, linkText);
    // The example account joins under the nick guard, not bot as in the fixture's rooms. The
    // warning must be seen before the second link is sent, which then brings the kick with code
    // 307.
    EXPECT_TRUE(anna.waitForMessage(LiveRoomTest::room, QStringLiteral("guard"), warningPart));
    anna.say(LiveRoomTest::room, linkText);
    EXPECT_TRUE(waitUntil([&] { return anna.removedCode() == 307; }));
    // The bot goes first, while its server is still up to take the goodbye.
    EXPECT_TRUE(bot.stop());

    ::kill(static_cast<pid_t>(script.processId()), SIGINT);
    ASSERT_TRUE(script.waitForFinished(10000));
    // The script has to handle the interrupt and exit by itself with 0; a process killed by the
    // signal would be reported as a crash exit.
    EXPECT_EQ(script.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(script.exitCode(), 0) << script.readAllStandardError().toStdString();
    // Checked after the script has finished, since removing its folder is part of its shutdown.
    EXPECT_FALSE(QDir(folder.captured(1)).exists());
}

// What the bot says at its start and end; its rights in each room and the TLS offered
// are what the server tells it.
class StartNotesTest : public LiveServersTest {};

TEST_P(StartNotesTest, AShortRoomNameInTheSettingsIsWarnedAboutBothWays)
{
    startBot(linkSettings(
        {{QStringLiteral("rooms"), QStringLiteral("lobby, staff@conference.localhost")}}));
    const QString err = m_bot.errText();
    EXPECT_TRUE(err.contains(QStringLiteral(
        "vesk-host: warning: the bot joins lobby@conference.localhost, which the settings' "
        "\"rooms\" do not guard: its messages are not screened\n")))
        << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral(
        "vesk-host: warning: the settings' \"rooms\" guard \"lobby\", which the account does "
        "not join: it guards nothing (write the room's whole address as the account file has "
        "it: lobby@conference.localhost)\n")))
        << err.toStdString();
    // The line break directly after "nothing" matters: a name that is already a whole address gets
    // no hint about how to write it.
    EXPECT_TRUE(err.contains(QStringLiteral("guard \"staff@conference.localhost\", which the "
                                            "account does not join: it guards nothing\n")))
        << err.toStdString();
}

TEST_P(StartNotesTest, AtJoinTheBotSaysItsRightsAndWhatItCannotDo)
{
    const QString staff = QStringLiteral("staff@conference.localhost");
    // anna opens both rooms and makes the bot an admin of the staff room alone.
    ChatUser &anna = user(QStringLiteral("anna"));
    // Whoever enters a new room first becomes its owner. With anna first in both, the bot has no
    // rights except those she grants.
    ASSERT_TRUE(anna.join(staff, QStringLiteral("anna")));
    ASSERT_TRUE(anna.join(room, QStringLiteral("anna")));
    // Granted to the bare address before the bot starts, so the rights it is told at its join
    // already include admin.
    ASSERT_TRUE(anna.setAffiliation(staff, QStringLiteral("bot@localhost"),
                                    QXmppMucItem::AdminAffiliation));
    // Account and settings name the same two rooms, which is what allows the check at the end that
    // no warning was written.
    writeAccount({{QStringLiteral("rooms"), QJsonArray{room, staff}}});
    startBot(linkSettings({{QStringLiteral("rooms"), room + QLatin1Char(',') + staff}}));
    ASSERT_TRUE(m_bot.waitForAction(joinedAction(staff))) << m_bot.errText().toStdString();
    // Each room's note is waited for separately, because the notes may come in either order.
    ASSERT_TRUE(m_bot.waitForErrText(QStringLiteral("in ") + staff));
    ASSERT_TRUE(m_bot.waitForErrText(QStringLiteral("in ") + room));
    const QString err = m_bot.errText();
    EXPECT_TRUE(err.contains(QStringLiteral("vesk-host: in ") + room +
                             QStringLiteral(" the bot is participant, affiliation none: it "
                                            "cannot kick or retract messages (that needs the "
                                            "moderator role) nor ban (that needs the admin or "
                                            "owner affiliation)\n")))
        << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("vesk-host: in ") + staff +
                             QStringLiteral(" the bot is moderator, affiliation admin: it can "
                                            "kick, ban and retract messages\n")))
        << err.toStdString();
    EXPECT_FALSE(err.contains(QStringLiteral("warning"))) << err.toStdString();
}

TEST_P(StartNotesTest, ARoomTheBotMakesIsItsOwnToModerate)
{
    // Nobody is in the room beforehand, so the bot's join creates it and makes the bot its owner.
    startBot(linkSettings());
    ASSERT_TRUE(m_bot.waitForErrText(QStringLiteral("in ") + room));
    EXPECT_TRUE(m_bot.errText().contains(
        QStringLiteral("vesk-host: in ") + room +
        QStringLiteral(" the bot is moderator, affiliation owner: it can kick, ban and retract "
                       "messages\n")))
        << m_bot.errText().toStdString();
}

TEST_P(StartNotesTest, ARequiredTlsThatTheLoopbackServerLacksNamesTheWayWithoutIt)
{
    // The account file's default: TLS required; this server offers none.
    writeAccount({{QStringLiteral("tls"), QJsonValue::Null}});
    // Started directly with the account alone, since this run is expected to end before any room
    // is joined.
    m_bot.start(m_work.path(),
                {QStringLiteral("--account"), workPath(QStringLiteral("bot.account.json"))});
    // The bot must give up on its own; the test sends it no signal.
    ASSERT_TRUE(m_bot.waitForExit());
    EXPECT_EQ(m_bot.exitCode(), 3);
    // Trimming removes the final line break, without which last() would be an empty string.
    const QStringList lines = m_bot.errText().trimmed().split(QLatin1Char('\n'));
    EXPECT_TRUE(lines.last().contains(QStringLiteral("TLS"))) << lines.last().toStdString();
    EXPECT_TRUE(lines.last().endsWith(QStringLiteral(
        "a server on loopback without TLS (a local trial) takes \"tls\": \"disabled\" in the "
        "account file")))
        << lines.last().toStdString();
}

TEST_P(StartNotesTest, TheClosingLineCountsTheEventsHandled)
{
    m_bot.start(m_work.path(), {QStringLiteral("--account"), writeAccount(),
                                QStringLiteral("--settings"), writeSettings(linkSettings())});
    // The note on rights follows from the bot's own join, so at least one event has been handled
    // by now. That is why the count below must start with a digit from 1 to 9, while replies and
    // kicks stay at 0.
    ASSERT_TRUE(m_bot.waitForErrText(QStringLiteral("in ") + room))
        << m_bot.errText().toStdString();
    ASSERT_TRUE(m_bot.stop());
    EXPECT_EQ(m_bot.exitCode(), 0);
    const QString last = m_bot.errText().trimmed().split(QLatin1Char('\n')).last();
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^vesk-host: events handled: [1-9]\\d*, replies and "
                                          "warnings written: 0, kicks sent: 0$"))
            .match(last)
            .hasMatch())
        << last.toStdString();
    EXPECT_FALSE(m_bot.errText().contains(QStringLiteral("replayed")));
}

INSTANTIATE_TEST_SUITE_P(Servers, StartNotesTest, everyServer(), serverTestName);
