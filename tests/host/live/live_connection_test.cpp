// The bot's connection and lifetime: start-up failures with their messages and exit
// statuses, TLS, a server that goes away and comes back, a settings file changed while
// the bot runs, and the orderly end on SIGINT or SIGTERM.
#include "tests/host/live/live_room_fixture.h"

#include "tests/host/live/event_wait.h"
#include "tests/host/live/tcp_relay.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include <algorithm>
#include <csignal>

namespace {

const QString linkText = QStringLiteral("free stuff at www.example.net");
// The tests look for this part of the bot's warning only, so the rest of its wording, such as the
// nick, does not matter to them.
const QString warningPart = QStringLiteral("OSTRZEGAM");

// One account file that must keep the bot from starting: the members to change in the fixture's
// account, the exit status, and a text that the last line of the error output must contain.
struct StartFailure {
    const char *name;
    QJsonObject accountChanges;
    int exitStatus;
    const char *lastLinePart;
};

} // namespace

class LiveConnectionTest : public LiveServersTest {};

TEST_P(LiveConnectionTest, StartUpFailuresSayWhyAndExitWithTheirStatus)
{
    // The status tells the two kinds of failure apart: 2 when the account file or what it points
    // to is refused before connecting, 3 when the server cannot be reached, refuses the login or
    // offers no TLS. A wrong password, for instance, is read without trouble and only refused by
    // the server, so it gives 3, while a password file that is not there gives 2.
    const StartFailure cases[] = {
        {"no rooms", {{QStringLiteral("rooms"), QJsonArray()}}, 2, "lists no room"},
        {"unknown member",
         {{QStringLiteral("romos"), QJsonArray()}},
         2,
         "unknown member \"romos\""},
        {"plain text to a remote server",
         {{QStringLiteral("server"), QStringLiteral("chat.example.org:5222")}},
         2,
         "accepted only when \"server\" is a loopback address"},
        {"missing password file",
         {{QStringLiteral("password_file"), QStringLiteral("nowhere.txt")}},
         2,
         "nowhere.txt: cannot read it"},
        {"wrong password",
         {{QStringLiteral("password_file"), QStringLiteral("wrong.password")}},
         3,
         "refused the login of bot@localhost: not-authorized"},
        {"unreachable server",
         {{QStringLiteral("server"), QStringLiteral("127.0.0.1:1")}},
         3,
         "cannot reach the server 127.0.0.1:1"},
        {"TLS required, none offered", {{QStringLiteral("tls"), QJsonValue()}}, 3, "127.0.0.1:"},
    };
    writeFile(QStringLiteral("wrong.password"), "Wr0ng-Secret-42\n");
    for (const StartFailure &failure : cases) {
        SCOPED_TRACE(failure.name);
        const QString account = writeAccount(failure.accountChanges);
        BotProcess bot;
        bot.start(m_work.path(), {QStringLiteral("--account"), account});
        ASSERT_TRUE(bot.waitForExit());
        EXPECT_EQ(bot.exitCode(), failure.exitStatus);
        const QString err = bot.errText();
        // Without trimmed() the newline at the end would make the last element an empty string,
        // and the check below would look at that instead of the message.
        const QStringList lines = err.trimmed().split(QLatin1Char('\n'));
        EXPECT_TRUE(lines.last().contains(QLatin1String(failure.lastLinePart)))
            << err.toStdString();
        EXPECT_TRUE(bot.outLines().isEmpty() ||
                    !bot.outLines().join(QLatin1Char('\n')).contains(QStringLiteral("joined")));
        // Neither the account's real password nor the wrong one may show up in any output. Of the
        // wrong one only the beginning is searched for, so a message that prints just its first
        // part fails as well.
        for (const QString &secret : {passwordOf(QStringLiteral("bot")), QStringLiteral("Wr0ng")})
            EXPECT_FALSE(err.contains(secret) || bot.outLines().join(QString()).contains(secret));
    }
    // The table passes --account in each of its cases, so the command line without it is tried
    // here on its own.
    BotProcess noAccount;
    noAccount.start(m_work.path(), {QStringLiteral("--output"), QStringLiteral("jsonl")});
    ASSERT_TRUE(noAccount.waitForExit());
    EXPECT_EQ(noAccount.exitCode(), 2);
    EXPECT_TRUE(noAccount.errText().contains(QStringLiteral("--account FILE is required")));

    // A jid without a domain is refused too, and the message starts with the file's path and the
    // member at fault.
    const QString account = writeAccount({{QStringLiteral("jid"), QStringLiteral("bot")}});
    BotProcess bot;
    bot.start(m_work.path(), {QStringLiteral("--account"), account});
    ASSERT_TRUE(bot.waitForExit());
    EXPECT_EQ(bot.exitCode(), 2);
    EXPECT_TRUE(bot.errText().startsWith(account + QStringLiteral(": \"jid\"")))
        << bot.errText().toStdString();
}

TEST_P(LiveConnectionTest, SignalsEndTheBotAfterItLeavesTheRoomsAndTheOutputCarriesTimes)
{
    // Each signal gets a person with a login of her own, but both take the nick anna. That works
    // only because each round ends with her leaving the room, which frees the nick for the next.
    const std::pair<int, const char *> cases[] = {{SIGINT, "anna"}, {SIGTERM, "eve"}};
    for (const auto &[signal, name] : cases) {
        SCOPED_TRACE(signal);
        ChatUser &anna = user(QLatin1String(name));
        ASSERT_TRUE(anna.join(room, QStringLiteral("anna")));
        BotProcess bot;
        bot.start(m_work.path(), {QStringLiteral("--account"), writeAccount(),
                                  QStringLiteral("--settings"), writeSettings(linkSettings())});
        // The question has to wait until the bot is in the room; sent earlier, it could reach the
        // bot only as history, not as a live message.
        ASSERT_TRUE(waitUntil([&] { return anna.seesOccupant(QStringLiteral("bot")); }));
        anna.say(room, QStringLiteral("bot.info"));
        // This bot's answer, not the one before it that the room's history replays.
        ASSERT_TRUE(waitUntil([&] {
            const QList<RoomMessage> &messages = anna.messages();
            return std::any_of(messages.cbegin(), messages.cend(), [](const RoomMessage &message) {
                return message.nick == QLatin1String("bot") && !message.delayed &&
                       message.body.contains(QLatin1String("Kestrix"));
            });
        }));

        ::kill(static_cast<pid_t>(bot.processId()), signal);
        ASSERT_TRUE(bot.waitForExit(5000));
        // Status 0 shows that the bot handled the signal itself; a process that the signal had
        // killed would not have exited normally.
        EXPECT_EQ(bot.exitCode(), 0);
        // The bot's leaving reaches anna on her own connection, a moment later.
        EXPECT_TRUE(waitUntil([&] { return !anna.seesOccupant(QStringLiteral("bot")); }));

        // A line starts with the time in UTC to the millisecond, as in T09:05:07.123Z after the
        // day. Exactly one line may match: the bot was asked once in this run.
        const QRegularExpression timed(QStringLiteral(
            "^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z: xmpp/bot writes to "
            "lobby@conference\\.localhost: Kestrix Plugin "));
        EXPECT_EQ(bot.outLines().filter(timed).size(), 1)
            << bot.outLines().join('\n').toStdString();
        // Read only after the bot has exited, when it can write nothing more to the log.
        QFile log(workPath(QStringLiteral("krx_log.txt")));
        ASSERT_TRUE(log.open(QIODevice::ReadOnly));
        const QString logText = QString::fromUtf8(log.readAll());
        EXPECT_TRUE(logText.contains(QStringLiteral("Vesk Quiting")));
        EXPECT_TRUE(logText.contains(QStringLiteral("Protocol Loaded Signal beeing processed")));
        ASSERT_TRUE(anna.leave(room));
    }
}

TEST_P(LiveConnectionTest, AChangedSettingsFileAppliesFromTheNextMessageAndABadOneIsRefused)
{
    // With ban_linki off the first link must draw no warning. The bot.info after it serves as a
    // marker: once its answer is there, the bot has already passed the link, so a count of 0
    // warnings means silence and not merely a slow answer.
    startBot(linkSettings({{QStringLiteral("ban_linki"), false}}));
    ChatUser &ola = user(QStringLiteral("ola"));
    ASSERT_TRUE(ola.join(room, QStringLiteral("ola")));
    ola.say(room, linkText);
    ola.say(room, QStringLiteral("bot.info"));
    ASSERT_TRUE(ola.waitForMessage(room, QStringLiteral("bot"), QStringLiteral("Kestrix")));
    EXPECT_EQ(botMessagesContaining(warningPart), 0);

    // The file is replaced under the running bot, and the link follows at once without a pause:
    // the new settings must already hold for that message.
    writeSettings(linkSettings());
    ola.say(room, linkText);
    ASSERT_TRUE(ola.waitForMessage(room, QStringLiteral("bot"), warningPart));

    // A number where true or false belongs. The error names the file, the key and the value, and
    // waiting for it makes sure that the bot has read the bad file before the next link is sent.
    const QString settings = writeSettings({{QStringLiteral("ban_linki"), 3}});
    ASSERT_TRUE(m_bot.waitForErrText(settings + QStringLiteral(": key \"ban_linki\": must be true "
                                                               "or false, not the number 3")));
    // The old settings stay: the second link is kicked.
    ola.say(room, linkText);
    // 307 is the status code a room sends with a kick; a ban would carry 301. A kick for this link
    // shows that the warning given under the previous settings still counts.
    EXPECT_TRUE(waitUntil([&] { return ola.removedCode() == 307; }));
}

TEST_P(LiveConnectionTest, ARefusedJoinIsReportedAndTheBotStaysConnected)
{
    // Eve takes the nick bot before the bot starts, so the server has to refuse its join with a
    // conflict.
    ASSERT_TRUE(user(QStringLiteral("eve")).join(room, QStringLiteral("bot")));
    m_bot.start(m_work.path(), {QStringLiteral("--account"), writeAccount()});
    EXPECT_TRUE(
        m_bot.waitForErrText(QStringLiteral("cannot join ") + room + QStringLiteral(": conflict")))
        << m_bot.errText().toStdString();
    // Gives the bot a moment in which it could still exit because of the refusal; asked at once,
    // running() would prove little.
    runEventsFor(200);
    EXPECT_TRUE(m_bot.running());
    ASSERT_TRUE(m_bot.stop());
    EXPECT_EQ(m_bot.exitCode(), 0);
}

class ServerGoesAwayTest : public OnEveryServerWith<LiveRoomTest, bool> {};

// true: the server shuts down in order (<system-shutdown/>) and starts again; false: it
// is killed and started again.
TEST_P(ServerGoesAwayTest, TheBotReconnectsRejoinsAndGuardsAgain)
{
    startBot(linkSettings());
    ChatUser &ola = user(QStringLiteral("ola"));
    ASSERT_TRUE(ola.join(room, QStringLiteral("ola")));
    ola.say(room, linkText);
    ASSERT_TRUE(ola.waitForMessage(room, QStringLiteral("bot"), warningPart));

    // Drops the clients before the server goes away, so that user() below makes a new login
    // instead of handing back one whose connection is dead.
    m_users.clear();
    if (extra())
        m_server.stop();
    else
        m_server.kill();
    const QJsonObject lost{{QStringLiteral("action"), QStringLiteral("connection")},
                           {QStringLiteral("state"), QStringLiteral("lost")}};
    ASSERT_TRUE(m_bot.waitForAction(lost));
    // Down long enough for two attempts to fail: the wait doubles.
    runEventsFor(1800);
    ASSERT_TRUE(m_server.start()) << m_server.errorText().toStdString();
    // Joins are counted from the bot's start: the first belongs to startBot, the second to the
    // return. The long limit leaves room for the growing waits between attempts.
    ASSERT_TRUE(waitUntil([&] { return m_bot.countActions(joinedAction(room)) == 2; }, 20000))
        << m_bot.errText().toStdString();
    // The waits of 0.5 s and 1 s add up to 1.5 s, less than the 1.8 s the server stays down, so
    // both attempts fail and both messages must appear.
    EXPECT_TRUE(m_bot.errText().contains(QStringLiteral("connecting again in 0.5 s")));
    EXPECT_TRUE(m_bot.errText().contains(QStringLiteral("connecting again in 1 s")))
        << m_bot.errText().toStdString();

    // A fresh room: ola's earlier warning is still on record, so a link is kicked.
    ChatUser &back = user(QStringLiteral("ola"));
    ASSERT_TRUE(back.join(room, QStringLiteral("ola")));
    back.say(room, linkText);
    EXPECT_TRUE(waitUntil([&] { return back.removedCode() == 307; }));
}

// Each server runs the test twice, once with an orderly shutdown and once killed.
INSTANTIATE_TEST_SUITE_P(Shutdowns, ServerGoesAwayTest,
                         ::testing::Combine(everyServer(), ::testing::Values(true, false)),
                         serverCaseName<bool>);

// The connection breaks while the server keeps the bot's session (stream management
// lets it resume): once back, the bot still knows who may post what.
TEST_P(LiveConnectionTest, AfterABrokenConnectionTheRoomsAdminsAreKnownAgain)
{
    ChatUser &anna = user(QStringLiteral("anna"));
    ASSERT_TRUE(anna.join(room, QStringLiteral("anna")));
    // Given before the bot joins, so it enters as an admin and has the rights to act on the
    // others.
    ASSERT_TRUE(
        anna.setAffiliation(room, QStringLiteral("bot@localhost"), QXmppMucItem::AdminAffiliation));
    ChatUser &ola = user(QStringLiteral("ola"));
    ASSERT_TRUE(ola.join(room, QStringLiteral("ola")));
    // Ola is a moderator before the bot first sees her. Her role is what must spare her from the
    // link guard, and the bot has to know it again after the break.
    ASSERT_TRUE(anna.setRole(room, QStringLiteral("ola"), QXmppMucItem::ModeratorRole));

    // Only the bot goes through the relay. Breaking its connections cuts the bot off while the
    // server keeps running and anna and ola, connected directly, stay in the room.
    TcpRelay relay(m_server.port());
    writeAccount({{QStringLiteral("server"), QStringLiteral("127.0.0.1:%1").arg(relay.port())}});
    startBot(linkSettings());
    relay.breakConnections();
    // The second join report marks the moment when the bot is back; a link posted before it would
    // not test what the bot knows afterwards.
    ASSERT_TRUE(waitUntil([&] { return m_bot.countActions(joinedAction(room)) == 2; }, 20000))
        << m_bot.errText().toStdString();

    ola.say(room, linkText);
    ChatUser &eve = user(QStringLiteral("eve"));
    ASSERT_TRUE(eve.join(room, QStringLiteral("eve")));
    eve.say(room, linkText);
    // Ola's link was posted before eve's, so once eve's warning is there the bot has dealt with
    // ola's too, and the two zero counts below are final. The nick between dashes tells whose
    // warning it is.
    ASSERT_TRUE(eve.waitForMessage(room, QStringLiteral("bot"), QStringLiteral("- eve - ")))
        << m_bot.errText().toStdString();
    EXPECT_EQ(botMessagesContaining(QStringLiteral("- ola - ")), 0);
    EXPECT_EQ(botKicks(QStringLiteral("ola")), 0);

    // Announced once for each time the bot saw her join, she would stay exempt after
    // one demotion.
    ASSERT_TRUE(anna.setRole(room, QStringLiteral("ola"), QXmppMucItem::ParticipantRole));
    ola.say(room, linkText);
    EXPECT_TRUE(ola.waitForMessage(room, QStringLiteral("bot"), QStringLiteral("- ola - ")));
}

// A server that requires TLS, with a certificate that only its CA file vouches for.
class LiveTlsTest : public LiveServersTest {
protected:
    // Runs before SetUp, and keeps the result for it, because a fatal ASSERT cannot be used in a
    // constructor.
    LiveTlsTest() { m_tlsRequired = m_server.requireTls(); }

    // When TLS could not be set up, the failed assertion returns before the base class's SetUp,
    // and GoogleTest skips the test body.
    void SetUp() override
    {
        ASSERT_TRUE(m_tlsRequired) << m_server.errorText().toStdString();
        LiveServersTest::SetUp();
    }

    // Both kinds of account set "tls" to null, as the case with TLS required in the start-up table
    // does. They differ only in "ca_file", so the outcome of the test hangs on that one member.
    QString writeTlsAccount(bool trustTheServer)
    {
        return writeAccount({{QStringLiteral("tls"), QJsonValue()},
                             {QStringLiteral("ca_file"),
                              trustTheServer ? QJsonValue(m_server.caFile()) : QJsonValue()}});
    }

    bool m_tlsRequired = false;
};

// The first bot must have exited before the second call of writeTlsAccount, which writes an
// account file in the same work folder. Without the CA file the certificate is refused and the bot
// ends with status 3, as for other failures to log in; with it the same server is accepted and the
// bot joins the room.
TEST_P(LiveTlsTest, TheServerIsTrustedThroughTheCaFileOnly)
{
    BotProcess untrusting;
    untrusting.start(m_work.path(), {QStringLiteral("--account"), writeTlsAccount(false)});
    ASSERT_TRUE(untrusting.waitForExit());
    EXPECT_EQ(untrusting.exitCode(), 3);
    EXPECT_TRUE(untrusting.errText().contains(QStringLiteral("is not trusted")))
        << untrusting.errText().toStdString();

    BotProcess bot;
    bot.start(m_work.path(), {QStringLiteral("--account"), writeTlsAccount(true),
                              QStringLiteral("--output"), QStringLiteral("jsonl")});
    EXPECT_TRUE(bot.waitForAction(joinedAction(LiveRoomTest::room))) << bot.errText().toStdString();
    EXPECT_TRUE(bot.stop());
    EXPECT_EQ(bot.exitCode(), 0);
}

INSTANTIATE_TEST_SUITE_P(Servers, LiveConnectionTest, everyServer(), serverTestName);
INSTANTIATE_TEST_SUITE_P(Servers, LiveTlsTest, everyServer(), serverTestName);
