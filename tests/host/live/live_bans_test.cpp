// Timed bans in a live room: the state file written before the ban, the lift when it
// falls due (also when that happened while the bot was down), bans that outlast the bot
// and are made again where they are gone, and state files the bot must refuse rather
// than empty.
#include "tests/host/live/live_room_fixture.h"

#include "tests/host/live/event_wait.h"
#include "tests/host/live/tcp_relay.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <functional>
#include <sys/stat.h>

namespace {

// Posted twice by ola in each ban: the first post brings the warning, the second the ban.
const QString linkText = QStringLiteral("look at http://example.com");

// A missing file, broken JSON and an object without "lifts" all give an empty array. A size of 0
// therefore does not by itself show that the state file is there and well formed.
QJsonArray liftsIn(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object().value(QLatin1String("lifts")).toArray();
}

} // namespace

class LiveBanFixture : public LiveRoomTest {
protected:
    explicit LiveBanFixture(Server server)
        : LiveRoomTest(server)
    {}

    // The bots started here get no --state, so this must be the name and place the bot chooses by
    // itself: its working folder. moveLift() writes the same name.
    QString statePath() const { return workPath(QStringLiteral("kestrix-state.json")); }

    // ola posts two links in the bot's own room and is banned for a minute.
    void banOla()
    {
        // With a ban_count2 of 1 one warning is given, and the next link brings the ban.
        startBot(linkSettings({{QStringLiteral("ban_count2"), QStringLiteral("1")}}));
        // anna keeps the room (and its list of banned addresses) alive while the bot is
        // away.
        ASSERT_TRUE(user(QStringLiteral("anna")).join(room, QStringLiteral("anna")));
        banOlaAs(QStringLiteral("none"));
    }

    // ola, whose affiliation is `affiliation`, posts two links and is banned.
    void banOlaAs(const QString &affiliation)
    {
        ChatUser &ola = user(QStringLiteral("ola"));
        ASSERT_TRUE(ola.join(room, QStringLiteral("ola")));
        ola.say(room, linkText);
        // The warning must be in before the second link goes out, so that the two posts are dealt
        // with as two separate offences.
        ASSERT_TRUE(ola.waitForMessage(room, QStringLiteral("bot"), QStringLiteral("OSTRZEGAM")));
        const QDateTime before = QDateTime::currentDateTimeUtc();
        ola.say(room, linkText);
        // 301 is the status code with which a room reports a ban; a mere kick would have another
        // one, so the code is compared after the wait for any removal.
        ASSERT_TRUE(waitUntil([&] { return ola.removedCode() != 0; }));
        EXPECT_EQ(ola.removedCode(), 301);
        EXPECT_TRUE(ola.removalReason().contains(QStringLiteral("otrzymujesz kicka")));

        // Read as soon as ola is out, without waiting: the bot writes the lift before it asks for
        // the ban, so a ban that is in force has its entry in the file.
        const QJsonArray lifts = liftsIn(statePath());
        ASSERT_EQ(lifts.size(), 1);
        struct stat status;
        // lstat looks at the name itself and does not follow a symbolic link, so the mode is that
        // of the state file proper.
        ASSERT_EQ(::lstat(QFile::encodeName(statePath()).constData(), &status), 0);
        EXPECT_EQ(status.st_mode & 0777, 0600u) << "it holds banned people's addresses";
        const QJsonObject lift = lifts.first().toObject();
        EXPECT_EQ(lift.value(QLatin1String("room")).toString(), room);
        EXPECT_EQ(lift.value(QLatin1String("jid")).toString(), QStringLiteral("ola@localhost"));
        // The affiliation she had before the ban, which the ban itself overwrites in the room. The
        // lift restores it from here.
        EXPECT_EQ(lift.value(QLatin1String("affiliation")).toString(), affiliation);
        const QDateTime until =
            QDateTime::fromString(lift.value(QLatin1String("until")).toString(), Qt::ISODateWithMs);
        // The ban lasts 60 seconds from the moment the bot acts, a little after `before`. A second
        // either way allows for whole-second rounding and for the way of the message.
        EXPECT_GE(before.secsTo(until), 59);
        EXPECT_LE(before.secsTo(until), 61);

        // Banned: the room turns her away.
        EXPECT_FALSE(ola.join(room, QStringLiteral("ola")));
    }

    // Starts another process on the files the first bot left: the same account, settings and, by
    // the same working folder, state. It returns without waiting for the bot to be in the room;
    // callers wait for the action they need.
    BotProcess &restartBot(BotProcess &bot)
    {
        bot.start(m_work.path(),
                  {QStringLiteral("--account"), workPath(QStringLiteral("bot.account.json")),
                   QStringLiteral("--settings"), workPath(QStringLiteral("room.settings.json")),
                   QStringLiteral("--output"), QStringLiteral("jsonl")});
        return bot;
    }

    // Changes when the ban falls due, so that a test need not wait out the minute. Call it while
    // no bot runs, as the callers do: the bot reads the file at its start. The other fields of the
    // single entry are kept, and the file is written whole.
    void moveLift(const QDateTime &until)
    {
        QJsonArray lifts = liftsIn(statePath());
        ASSERT_EQ(lifts.size(), 1);
        QJsonObject lift = lifts.first().toObject();
        lift.insert(QStringLiteral("until"), until.toString(Qt::ISODateWithMs));
        writeFile(QStringLiteral("kestrix-state.json"),
                  QJsonDocument(QJsonObject{{QStringLiteral("lifts"), QJsonArray{lift}}}).toJson());
    }
};

class LiveBanTest : public OnEveryServerWith<LiveBanFixture, int> {};

// A negative offset: the lift fell due while the bot was down; a positive one: it falls
// due while the bot runs.
TEST_P(LiveBanTest, TheBanIsLiftedWhenDue)
{
    banOla();
    ASSERT_TRUE(m_bot.stop());
    EXPECT_EQ(m_bot.exitCode(), 0);
    // Stopping the bot must neither lift the ban nor drop its entry, so the next start finds the
    // work still to be done.
    EXPECT_EQ(liftsIn(statePath()).size(), 1);
    EXPECT_FALSE(user(QStringLiteral("ola")).join(room, QStringLiteral("ola")));
    // An offset of -60000 puts the due time a minute into the past; 1500 puts it a second and a
    // half ahead.
    const QDateTime until = QDateTime::currentDateTimeUtc().addMSecs(extra());
    moveLift(until);

    BotProcess restarted;
    restartBot(restarted);
    const QJsonObject lifted{{QStringLiteral("action"), QStringLiteral("lifted")},
                             {QStringLiteral("room"), room},
                             {QStringLiteral("jid"), QStringLiteral("ola@localhost")}};
    ASSERT_TRUE(restarted.waitForAction(lifted)) << restarted.errText().toStdString();
    // The lift may not come early. This tells something for the positive offset; with the negative
    // one the due time was past before the bot started.
    for (const QJsonObject &action : restarted.actions()) {
        if (action.value(QLatin1String("action")) == QLatin1String("lifted")) {
            EXPECT_GE(QDateTime::fromString(action.value(QLatin1String("time")).toString(),
                                            Qt::ISODateWithMs),
                      until);
        }
    }
    // A lift that is done leaves the file, or a later start would lift again.
    EXPECT_EQ(liftsIn(statePath()).size(), 0);
    EXPECT_TRUE(user(QStringLiteral("ola")).join(room, QStringLiteral("ola")));
    EXPECT_TRUE(restarted.stop());
}

INSTANTIATE_TEST_SUITE_P(DueTimes, LiveBanTest,
                         ::testing::Combine(everyServer(), ::testing::Values(-60 * 1000, 1500)),
                         serverCaseName<int>);

class LiveMemberBanTest : public OnEveryServer<LiveBanFixture> {};

// In anna's room the bot is an admin and ola a member: the lift gives her the membership
// back rather than just lifting the ban.
TEST_P(LiveMemberBanTest, AMemberIsAMemberAgainOnceTheBanIsLifted)
{
    ChatUser &anna = user(QStringLiteral("anna"));
    ASSERT_TRUE(anna.join(room, QStringLiteral("anna")));
    ASSERT_TRUE(
        anna.setAffiliation(room, QStringLiteral("bot@localhost"), QXmppMucItem::AdminAffiliation));
    ASSERT_TRUE(anna.setAffiliation(room, QStringLiteral("ola@localhost"),
                                    QXmppMucItem::MemberAffiliation));
    // The affiliations are set before the bot starts, so it enters as an admin, and ola is a
    // member when she is banned.
    startBot(linkSettings({{QStringLiteral("ban_count2"), QStringLiteral("1")}}));
    banOlaAs(QStringLiteral("member"));
    ASSERT_TRUE(m_bot.stop());
    // Already a second past due, so the restarted bot has to lift it without further waiting.
    moveLift(QDateTime::currentDateTimeUtc().addSecs(-1));

    BotProcess restarted;
    restartBot(restarted);
    ASSERT_TRUE(restarted.waitForAction({{QStringLiteral("action"), QStringLiteral("lifted")}}))
        << restarted.errText().toStdString();
    ChatUser &ola = user(QStringLiteral("ola"));
    ASSERT_TRUE(ola.join(room, QStringLiteral("ola")));
    // She could enter the open room without being a member, so the join alone would not show that
    // her membership is back.
    EXPECT_EQ(ola.affiliation(), QXmppMucItem::MemberAffiliation);
    EXPECT_TRUE(restarted.stop());
}

class LiveBanKeepingTest : public OnEveryServer<LiveBanFixture> {
protected:
    // anna's room, where the bot is an admin and ola has been banned.
    void banOlaInAnnasRoom()
    {
        // Anna joins before the bot and so owns the room. The bot needs the admin affiliation she
        // gives it to be able to ban.
        ChatUser &anna = user(QStringLiteral("anna"));
        ASSERT_TRUE(anna.join(room, QStringLiteral("anna")));
        ASSERT_TRUE(anna.setAffiliation(room, QStringLiteral("bot@localhost"),
                                        QXmppMucItem::AdminAffiliation));
        startBot(linkSettings({{QStringLiteral("ban_count2"), QStringLiteral("1")}}));
        banOlaAs(QStringLiteral("none"));
    }

    // anna takes ola's ban back, and ola comes in.
    void takeOlasBanBack()
    {
        // Setting no affiliation removes the ban in the room alone. The entry in the state file
        // stays, and from it the bot can tell that the ban should still be in force.
        ASSERT_TRUE(user(QStringLiteral("anna"))
                        .setAffiliation(room, QStringLiteral("ola@localhost"),
                                        QXmppMucItem::NoAffiliation));
        ASSERT_TRUE(user(QStringLiteral("ola")).join(room, QStringLiteral("ola")));
    }

    // The bot bans ola again, and the room turns her out and away.
    void expectOlaBannedAgain(BotProcess &bot)
    {
        const QJsonObject bannedAgain{{QStringLiteral("action"), QStringLiteral("banned_again")},
                                      {QStringLiteral("room"), room},
                                      {QStringLiteral("jid"), QStringLiteral("ola@localhost")}};
        // Up to 20 seconds, as the bot may first have to connect again and rejoin.
        ASSERT_TRUE(bot.waitForAction(bannedAgain, 20000)) << bot.errText().toStdString();
        ChatUser &ola = user(QStringLiteral("ola"));
        ASSERT_TRUE(waitUntil([&] { return ola.removedCode() == 301; }));
        EXPECT_TRUE(ola.removalReason().startsWith(QStringLiteral("timed ban in force until ")))
            << ola.removalReason().toStdString();
        EXPECT_FALSE(ola.join(room, QStringLiteral("ola")));
        EXPECT_EQ(liftsIn(statePath()).size(), 1) << "the ban is still lifted when due";
        // One new ban is enough: the count shows that the bot does not repeat it.
        EXPECT_EQ(bot.countActions(bannedAgain), 1);
    }
};

// The bot created the room and was its last occupant: the room, with its bans, stays, and
// no one else can take it over.
TEST_P(LiveBanKeepingTest, ARoomTheBotCreatedKeepsItsBansWhileTheBotIsAway)
{
    // Unlike in banOla(), anna stays away: the bot is first in, creates the room and leaves it
    // empty when it stops.
    startBot(linkSettings({{QStringLiteral("ban_count2"), QStringLiteral("1")}}));
    banOlaAs(QStringLiteral("none"));
    ASSERT_TRUE(m_bot.stop());

    ChatUser &eve = user(QStringLiteral("eve"));
    const QStringList features = eve.roomFeatures(room);
    EXPECT_TRUE(features.contains(QStringLiteral("muc_persistent")))
        << features.join(' ').toStdString();
    EXPECT_FALSE(user(QStringLiteral("ola")).join(room, QStringLiteral("ola"))) << "still banned";
    ASSERT_TRUE(eve.join(room, QStringLiteral("eve")));
    // Had the room vanished with its last occupant, eve's join would have created it anew and made
    // her the owner. No affiliation means that she entered the old room.
    EXPECT_EQ(eve.affiliation(), QXmppMucItem::NoAffiliation);
}

TEST_P(LiveBanKeepingTest, ABanTakenBackWhileTheBotIsAwayIsMadeAgainAtItsNextStart)
{
    banOlaInAnnasRoom();
    ASSERT_TRUE(m_bot.stop());
    takeOlasBanBack();

    BotProcess restarted;
    restartBot(restarted);
    expectOlaBannedAgain(restarted);
    EXPECT_TRUE(restarted.stop());
}

TEST_P(LiveBanKeepingTest, ABanTakenBackWhileTheBotIsInTheRoomIsMadeAgainWhenItRejoins)
{
    // The bot's account points at the relay and not at the server, so its connection can be cut
    // while the server and the room go on. The account must be written before banOlaInAnnasRoom()
    // starts the bot.
    TcpRelay relay(m_server.port());
    writeAccount({{QStringLiteral("server"), QStringLiteral("127.0.0.1:%1").arg(relay.port())}});
    banOlaInAnnasRoom();
    takeOlasBanBack();
    // Gives the bot time to do the wrong thing: a check made at once would find no new ban even if
    // one were on its way.
    runEventsFor(200);
    EXPECT_EQ(m_bot.countActions({{QStringLiteral("action"), QStringLiteral("banned_again")}}), 0)
        << "the bot looks at the room's bans when it joins";

    // The bot loses its connection, comes back and joins again, and at that join it compares the
    // room's bans with its state file.
    relay.breakConnections();
    expectOlaBannedAgain(m_bot);
}

INSTANTIATE_TEST_SUITE_P(Servers, LiveMemberBanTest, everyServer(), serverTestName);
INSTANTIATE_TEST_SUITE_P(Servers, LiveBanKeepingTest, everyServer(), serverTestName);

// The state file's refusals are the bot's own, made before the rooms play any part: one
// server is enough.
TEST_F(LiveRoomTest, ACorruptStateFileIsRefusedAndLeftAsItIs)
{
    // In turn: JSON cut short, an array in place of the object, the same key twice, a time that is
    // no date, and an affiliation of "owner", which a lift may not hand out. The last three parse
    // or nearly pass as state and need checks beyond plain JSON reading.
    const QByteArray cases[] = {
        "{\"lifts\": [",
        "[]",
        "{\"lifts\": [], \"lifts\": []}",
        "{\"lifts\": [{\"room\": \"lobby@conference.localhost\", \"jid\": \"ola@localhost\", "
        "\"affiliation\": \"none\", \"until\": \"tomorrow\"}]}",
        "{\"lifts\": [{\"room\": \"lobby@conference.localhost\", \"jid\": \"ola@localhost\", "
        "\"affiliation\": \"owner\", \"until\": \"2030-01-01T00:00:00Z\"}]}",
    };
    const QString account = writeAccount();
    for (const QByteArray &content : cases) {
        const QString state = writeFile(QStringLiteral("kestrix-state.json"), content);
        BotProcess bot;
        bot.start(m_work.path(), {QStringLiteral("--account"), account});
        ASSERT_TRUE(bot.waitForExit()) << content.constData();
        EXPECT_EQ(bot.exitCode(), 2) << content.constData();
        const QStringList lines = bot.errText().trimmed().split(QLatin1Char('\n'));
        // The reason is the last line the bot prints, whatever it logged before.
        EXPECT_TRUE(lines.last().startsWith(state + QStringLiteral(": not a state file")))
            << bot.errText().toStdString();
        QFile file(state);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // Compared byte for byte: a bot that started afresh with an empty list would wipe out the
        // bans still to be lifted.
        EXPECT_EQ(file.readAll(), content);
    }
}

TEST_F(LiveRoomTest, ASecondBotOnTheSameStateFileRefusesToStart)
{
    startBot(linkSettings());
    const QString state = workPath(QStringLiteral("kestrix-state.json"));
    BotProcess second;
    // The second bot is given the path of the first one's state file outright, so the two are sure
    // to meet on it and on the lock beside it.
    second.start(m_work.path(),
                 {QStringLiteral("--account"), workPath(QStringLiteral("bot.account.json")),
                  QStringLiteral("--state"), state});
    ASSERT_TRUE(second.waitForExit());
    EXPECT_EQ(second.exitCode(), 2);
    EXPECT_EQ(second.errText().trimmed().split(QLatin1Char('\n')).last(),
              state + QStringLiteral(": another bot is using this state file (it holds ") + state +
                  QStringLiteral(".lock); stop that bot or give this one its own --state FILE"));
    // The refusal must cost the first bot nothing: it still runs and can be stopped in the
    // ordinary way.
    EXPECT_TRUE(m_bot.running()) << "the first bot guards on";
    EXPECT_TRUE(m_bot.stop());
}

TEST_F(LiveRoomTest, AStateFileThatIsNoRegularFileIsRefusedWithoutWaiting)
{
    const QString account = writeAccount();
    const QString state = workPath(QStringLiteral("kestrix-state.json"));
    const QString target = workPath(QStringLiteral("target.json"));
    // `make` puts the odd file in the place of the state file and says whether that worked; `kind`
    // is the wording expected in the refusal.
    const struct {
        const char *name;
        std::function<bool()> make;
        const char *kind;
    } cases[] = {
        {"a dangling symbolic link", [&] { return QFile::link(target, state); }, "a symbolic link"},
        {"a FIFO", [&] { return ::mkfifo(QFile::encodeName(state).constData(), 0600) == 0; },
         "a FIFO"},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // Both link() and mkfifo() fail on a name that is taken, so what the case before left must
        // go. On a symbolic link this removes the link itself.
        QFile::remove(state);
        ASSERT_TRUE(testCase.make());
        BotProcess bot;
        bot.start(m_work.path(), {QStringLiteral("--account"), account});
        // Opening a FIFO to read blocks until someone opens it to write, which nobody does here; a
        // bot that just opened the file would hang past the 5 seconds.
        ASSERT_TRUE(bot.waitForExit(5000)) << "it must not wait for a writer";
        EXPECT_EQ(bot.exitCode(), 2);
        EXPECT_EQ(bot.errText().trimmed().split(QLatin1Char('\n')).last(),
                  state + QStringLiteral(": is ") + QLatin1String(testCase.kind) +
                      QStringLiteral(", not a regular file; it is left as it is"));
        // Writing through the dangling link would have created its target, so its absence shows
        // that the bot did not follow the link.
        EXPECT_FALSE(QFile::exists(target));
    }
}
