// A live session recorded with --record and replayed with `vesk-host run`: the replay
// does what the bot did, in the same order. Recording files that cannot be written.
#include "tests/host/live/live_room_fixture.h"

#include "tests/host/live/event_wait.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>

#include <csignal>

namespace {

const QString linkText = QStringLiteral("see www.example.com now");
const QString warningPart = QStringLiteral("OSTRZEGAM");

// What the plug-in did, without when: its room messages and stanzas, in order.
QList<QJsonObject> pluginActions(const QList<QJsonObject> &actions)
{
    QList<QJsonObject> done;
    for (QJsonObject action : actions) {
        const QString kind = action.value(QLatin1String("action")).toString();
        if (kind != QLatin1String("message") && kind != QLatin1String("xml"))
            continue;
        for (const char *when : {"time", "line", "account"})
            action.remove(QLatin1String(when));
        done << action;
    }
    return done;
}

struct Replay {
    int exitCode = -1;
    QList<QJsonObject> actions;
    QString errors;
};

Replay replay(const QString &workFolder, const QString &transcript)
{
    QProcess process;
    process.setWorkingDirectory(workFolder);
    process.start(
        qEnvironmentVariable("KESTRIX_BIN_DIR") + QStringLiteral("/vesk-host"),
        {QStringLiteral("run"), QStringLiteral("--output"), QStringLiteral("jsonl"), transcript});
    Replay result;
    if (!process.waitForFinished(30000))
        return result;
    result.exitCode = process.exitCode();
    result.errors = QString::fromUtf8(process.readAllStandardError());
    for (const QByteArray &line : process.readAllStandardOutput().split('\n')) {
        if (!line.isEmpty())
            result.actions << QJsonDocument::fromJson(line).object();
    }
    return result;
}

} // namespace

class LiveRecordingFixture : public LiveRoomTest {
protected:
    explicit LiveRecordingFixture(Server server = Server::Prosody)
        : LiveRoomTest(server)
    {}

    int count(const QJsonObject &pattern) { return m_bot.countActions(pattern); }

    // `person` writes `text` and the bot answers with one more action like `pattern`.
    void sayAndAwait(ChatUser &person, const QString &text, const QJsonObject &pattern)
    {
        const int before = count(pattern);
        person.say(room, text);
        ASSERT_TRUE(waitUntil([&] { return count(pattern) > before; }))
            << text.toStdString() << "\n"
            << m_bot.errText().toStdString();
    }
};

// Recordings that cannot be written: the bot's own files, the same whichever server.
class LiveRecordingTest : public LiveRecordingFixture {};
class LiveRecordingOnEveryServerTest : public OnEveryServer<LiveRecordingFixture> {};

TEST_P(LiveRecordingOnEveryServerTest, TheReplayOfARecordingDoesWhatTheBotDid)
{
    ChatUser &anna = user(QStringLiteral("anna"));
    ASSERT_TRUE(anna.join(room, QStringLiteral("anna")));
    ASSERT_TRUE(
        anna.setAffiliation(room, QStringLiteral("bot@localhost"), QXmppMucItem::AdminAffiliation));
    const QString recording = workPath(QStringLiteral("room.jsonl"));
    startBot(linkSettings(), {QStringLiteral("--record"), recording});
    const QJsonObject warning{{QStringLiteral("action"), QStringLiteral("message")}};
    const QJsonObject kick{{QStringLiteral("action"), QStringLiteral("xml")}};

    // A warning, then a kick for the second link.
    ChatUser &ola = user(QStringLiteral("ola"));
    ASSERT_TRUE(ola.join(room, QStringLiteral("ola")));
    sayAndAwait(ola, linkText, warning);
    sayAndAwait(ola, linkText, kick);
    ASSERT_TRUE(waitUntil([&] { return ola.removedCode() == 307; }));

    // A moderator is exempt until the role is taken away; a text with quotes, escapes
    // and a character beyond the basic plane.
    ChatUser &eve = user(QStringLiteral("eve"));
    ASSERT_TRUE(eve.join(room, QStringLiteral("eve")));
    ASSERT_TRUE(anna.setRole(room, QStringLiteral("eve"), QXmppMucItem::ModeratorRole));
    anna.say(room, QStringLiteral("bot.info"));
    ASSERT_TRUE(eve.waitForMessage(room, QStringLiteral("bot"), QStringLiteral("Kestrix Plugin")));
    ASSERT_TRUE(anna.setRole(room, QStringLiteral("eve"), QXmppMucItem::ParticipantRole));
    sayAndAwait(eve, QStringLiteral("see \"www.example.com\"\n\t\\u0041 \U0001F600"), warning);

    // The settings read again: a second offence is now a ban.
    QJsonObject banning = linkSettings({{QStringLiteral("ban_count2"), QStringLiteral("1")}});
    writeSettings(banning);
    ASSERT_EQ(::kill(pid_t(m_bot.processId()), SIGHUP), 0);
    ASSERT_TRUE(m_bot.waitForErrText(QStringLiteral("read again and applied")));
    sayAndAwait(eve, linkText, kick);
    ASSERT_TRUE(waitUntil([&] { return eve.removedCode() == 301; }));

    ASSERT_TRUE(m_bot.stop());
    ASSERT_EQ(m_bot.exitCode(), 0) << m_bot.errText().toStdString();
    const QList<QJsonObject> live = pluginActions(m_bot.actions());
    ASSERT_GE(live.size(), 5);

    const Replay replayed = replay(m_work.path(), recording);
    EXPECT_EQ(replayed.exitCode, 0) << replayed.errors.toStdString();
    const QList<QJsonObject> again = pluginActions(replayed.actions);
    ASSERT_EQ(again.size(), live.size());
    for (int i = 0; i < live.size(); ++i)
        EXPECT_EQ(QJsonDocument(again.at(i)).toJson(), QJsonDocument(live.at(i)).toJson())
            << "action " << i;
}

TEST_F(LiveRecordingTest, ARecordingThatCannotBeWrittenIsRefusedAtStart)
{
    static const struct {
        const char *name;
        QString path;
        QString reason;
    } cases[] = {
        {"a folder", QStringLiteral("."), QStringLiteral("it is a folder")},
        {"a missing folder", QStringLiteral("no/such/room.jsonl"),
         QStringLiteral("No such file or directory")},
        {"a device that refuses writes", QStringLiteral("/dev/full/room.jsonl"),
         QStringLiteral("Not a directory")},
    };
    writeAccount();
    for (const auto &c : cases) {
        BotProcess bot;
        bot.start(m_work.path(),
                  {QStringLiteral("--account"), workPath(QStringLiteral("bot.account.json")),
                   QStringLiteral("--record"), c.path});
        ASSERT_TRUE(bot.waitForExit()) << c.name;
        EXPECT_EQ(bot.exitCode(), 2) << c.name;
        EXPECT_TRUE(
            bot.errText().contains(c.path + QStringLiteral(": cannot record into it: ") + c.reason))
            << c.name << ": " << bot.errText().toStdString();
    }
}

// /dev/full takes the file open and refuses every write: the bot says so and goes on,
// and its exit status says that the recording was lost.
TEST_F(LiveRecordingTest, AWriteThatFailsLaterIsReported)
{
    startBot(linkSettings(), {QStringLiteral("--record"), QStringLiteral("/dev/full")});
    EXPECT_TRUE(m_bot.waitForErrText(
        QStringLiteral("cannot write the recording /dev/full: No space left on device")));
    ChatUser &ola = user(QStringLiteral("ola"));
    ASSERT_TRUE(ola.join(room, QStringLiteral("ola")));
    ola.say(room, linkText);
    EXPECT_TRUE(ola.waitForMessage(room, QStringLiteral("bot"), warningPart));
    ASSERT_TRUE(m_bot.stop());
    EXPECT_EQ(m_bot.exitCode(), 4) << m_bot.errText().toStdString();
    EXPECT_EQ(m_bot.errText().count(QStringLiteral("cannot write the recording")), 1);
}

INSTANTIATE_TEST_SUITE_P(Servers, LiveRecordingOnEveryServerTest, everyServer(), serverTestName);
