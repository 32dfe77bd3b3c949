// The bot in a live room: what people see it answer, warn and kick, and whom it leaves
// alone.
#include "tests/host/live/live_room_fixture.h"

#include "tests/host/live/event_wait.h"

#include <QFile>

namespace {

// Plays conversations in a live room and checks whom the bot answers, warns, kicks or spares.
// Results are read from two sides: what the chat users receive from the server, and what the bot
// process prints or logs. Most tests let anna or the bot enter first, which settles who owns the
// room, then start the bot with link settings adjusted to the case. Where nothing should happen,
// they wait for the answer to a later message or for a short time before counting, since an absent
// reaction cannot be waited for.
const QString linkText = QStringLiteral("see www.example.com now");
const QString warningPart = QStringLiteral("OSTRZEGAM");
const QString kickPart = QStringLiteral("otrzymujesz kicka");

int logLinesContaining(const QString &path, const QString &part)
{
    QFile log(path);
    // Returning -1 keeps a log that cannot be opened apart from one without matches, so a
    // comparison with a real count fails either way.
    if (!log.open(QIODevice::ReadOnly))
        return -1;
    // Counts occurrences in the whole text, so two on one line would count as 2.
    return QString::fromUtf8(log.readAll()).count(part);
}

} // namespace

class LiveGuardingTest : public LiveServersTest {};

TEST_P(LiveGuardingTest, AnswersBotInfoInTheRoom)
{
    startBot(linkSettings());
    ChatUser &anna = user(QStringLiteral("anna"));
    ASSERT_TRUE(anna.join(room, QStringLiteral("anna")));
    anna.say(room, QStringLiteral("bot.info"));
    EXPECT_TRUE(anna.waitForMessage(room, QStringLiteral("bot"), QStringLiteral("Kestrix Plugin")));
    // Exactly one answer, so the echo of the bot's own reply has not set off another.
    EXPECT_EQ(botMessagesContaining(QStringLiteral("Kestrix Plugin")), 1);
}

TEST_P(LiveGuardingTest, WarnsALinkThenKicksWithTheReason)
{
    // The bot's own warning holds a linkText: its echo reaches the plug-in as the bot's
    // own message and is not screened.
    startBot(linkSettings({{QStringLiteral("ost_link_comm"),
                            QStringLiteral("no links such as www.example.org here")}}));
    ChatUser &ola = user(QStringLiteral("ola"));
    ASSERT_TRUE(ola.join(room, QStringLiteral("ola")));

    ola.say(room, linkText);
    // Waiting for the warning also fixes the order: the bot has dealt with the first link before
    // the second is sent.
    ASSERT_TRUE(ola.waitForMessage(room, QStringLiteral("bot"), QStringLiteral("no links such")));
    EXPECT_TRUE(ola.inRoom());

    ola.say(room, linkText);
    // Ends on whatever removal comes, and the next check compares the code, so a removal of
    // another kind shows its number instead of a timeout.
    ASSERT_TRUE(waitUntil([&] { return ola.removedCode() != 0; }));
    EXPECT_EQ(ola.removedCode(), 307);
    EXPECT_TRUE(ola.removalReason().contains(kickPart)) << ola.removalReason().toStdString();
    EXPECT_EQ(botKicks(QStringLiteral("ola")), 1);
    EXPECT_EQ(botKicks(QStringLiteral("bot")), 0);
    // Still one after the kick: the second link is punished without being warned about again.
    EXPECT_EQ(botMessagesContaining(QStringLiteral("no links such")), 1);
    // Two messages of ola's and the echo of the warning; the log is complete once the
    // plug-in has been unloaded.
    ASSERT_TRUE(m_bot.stop());
    // The log lies in the bot's working folder. Its 3 signals also show that the echo did reach
    // the plug-in, so it was left alone there and not lost on the way.
    EXPECT_EQ(logLinesContaining(workPath(QStringLiteral("krx_log.txt")),
                                 QStringLiteral("CONF_MSG_RECVD signal")),
              3);
}

TEST_P(LiveGuardingTest, HistoryReplayedOnJoinAndTheSubjectAreNotScreened)
{
    // anna opens the room, so that ola is a plain participant.
    ASSERT_TRUE(user(QStringLiteral("anna")).join(room, QStringLiteral("anna")));
    ChatUser &ola = user(QStringLiteral("ola"));
    ASSERT_TRUE(ola.join(room, QStringLiteral("ola")));
    ola.say(room, linkText);
    ola.say(room, linkText);
    ola.setSubject(room, QStringLiteral("our page: www.example.com"));
    // Two links and the subject must have come back to ola before the bot starts; otherwise some
    // could reach it live and be screened rightly.
    ASSERT_TRUE(waitUntil([&] { return ola.messages().size() == 3; }));

    startBot(linkSettings());
    // A joining client gets the history before new messages, so once this request is answered the
    // replayed links have been handled too, and counting 0 warnings means something.
    ola.say(room, QStringLiteral("bot.info"));
    ASSERT_TRUE(ola.waitForMessage(room, QStringLiteral("bot"), QStringLiteral("Kestrix Plugin")));
    EXPECT_EQ(botMessagesContaining(warningPart), 0);

    // The history left no warning behind: the next linkText is warned, not kicked.
    ola.say(room, linkText);
    ASSERT_TRUE(ola.waitForMessage(room, QStringLiteral("bot"), warningPart));
    // Gives a kick that follows the warning late the time to show up before the checks that ola is
    // still there.
    runEventsFor(200);
    EXPECT_TRUE(ola.inRoom());
    EXPECT_EQ(botKicks(QStringLiteral("ola")), 0);
}

TEST_P(LiveGuardingTest, FontSizesOfXhtmlSpansAreScreened)
{
    // The link rule is off, leaving font size as the rule under test, with 8 to 14 allowed. Of the
    // three messages below, 12pt lies within the range, the second has no size at all, and 30pt is
    // above 14, so one reaction is expected.
    startBot(linkSettings({{QStringLiteral("ban_linki"), false},
                           {QStringLiteral("font_size_set"), true},
                           {QStringLiteral("font_size_min"), 8},
                           {QStringLiteral("font_size_max"), 14}}));
    ChatUser &ola = user(QStringLiteral("ola"));
    ASSERT_TRUE(ola.join(room, QStringLiteral("ola")));

    ola.say(room, QStringLiteral("normal words"),
            QStringLiteral("<p><span style=\"font-size: 12pt\">normal words</span></p>"));
    ola.say(room, QStringLiteral("no size at all"));
    ola.say(room, QStringLiteral("HUGE"),
            QStringLiteral("<p><span style=\"font-size: 30pt; color: #ff0000\">HUGE</span></p>"));
    // Waits for at least one reaction, then lets events run on, so that a second one would break
    // the exact count.
    ASSERT_TRUE(waitUntil([&] { return m_bot.countActions(messageAction(room)) >= 1; }));
    runEventsFor(300);
    EXPECT_EQ(m_bot.countActions(messageAction(room)), 1);
    EXPECT_TRUE(ola.hasMessageContaining(QStringLiteral("ola")));
}

namespace {

// Says "bot.info" and waits for the answer: every event before it has been handled.
bool roundTrip(ChatUser &person, const QString &room)
{
    // Earlier answers stay in the person's message list, so the count before asking is the
    // baseline: with 2 there already, the wait needs a third. The person must be in the room;
    // without an answer in time the result is false.
    const int answers = [&] {
        int count = 0;
        for (const RoomMessage &message : person.messages())
            count += message.body.contains(QStringLiteral("Kestrix Plugin")) ? 1 : 0;
        return count;
    }();
    person.say(room, QStringLiteral("bot.info"));
    return waitUntil([&] {
        int count = 0;
        for (const RoomMessage &message : person.messages())
            count += message.body.contains(QStringLiteral("Kestrix Plugin")) ? 1 : 0;
        return count > answers;
    });
}

} // namespace

TEST_P(LiveGuardingTest, OwnersAndModeratorsAreExemptUntilDemoted)
{
    ChatUser &anna = user(QStringLiteral("anna"));
    ASSERT_TRUE(anna.join(room, QStringLiteral("anna")));
    // anna can grant this because she opened the room. It gives the bot moderator rights in a room
    // it does not own.
    ASSERT_TRUE(
        anna.setAffiliation(room, QStringLiteral("bot@localhost"), QXmppMucItem::AdminAffiliation));
    startBot(linkSettings());
    ChatUser &ola = user(QStringLiteral("ola"));
    ASSERT_TRUE(ola.join(room, QStringLiteral("ola")));

    anna.say(room, linkText);
    // The role must be in force before ola posts, as the same link from a plain participant would
    // be warned about.
    ASSERT_TRUE(anna.setRole(room, QStringLiteral("ola"), QXmppMucItem::ModeratorRole));
    ola.say(room, linkText);
    ASSERT_TRUE(roundTrip(anna, room));
    EXPECT_EQ(botMessagesContaining(warningPart), 0);

    ASSERT_TRUE(anna.setRole(room, QStringLiteral("ola"), QXmppMucItem::ParticipantRole));
    ola.say(room, linkText);
    // A warning and not a kick: the link ola posted as moderator has not been counted against her.
    EXPECT_TRUE(ola.waitForMessage(room, QStringLiteral("bot"), warningPart));
    // The warning text carries the nick between dashes, which lets the count be tied to one
    // person.
    EXPECT_EQ(botMessagesContaining(QStringLiteral("- ola - ")), 1);
}

TEST_P(LiveGuardingTest, ANickGivenUpIsScreenedForTheNextHolder)
{
    ChatUser &anna = user(QStringLiteral("anna"));
    ASSERT_TRUE(anna.join(room, QStringLiteral("anna")));
    ASSERT_TRUE(
        anna.setAffiliation(room, QStringLiteral("bot@localhost"), QXmppMucItem::AdminAffiliation));
    startBot(linkSettings());
    ChatUser &ola = user(QStringLiteral("ola"));
    ASSERT_TRUE(ola.join(room, QStringLiteral("ola")));
    ASSERT_TRUE(anna.setRole(room, QStringLiteral("ola"), QXmppMucItem::ModeratorRole));

    // The moderator leaves and eve comes in under her nick.
    ASSERT_TRUE(ola.leave(room));
    // Another account under the same nick: an exemption remembered for the nick alone would
    // wrongly spare eve.
    ChatUser &eve = user(QStringLiteral("eve"));
    ASSERT_TRUE(eve.join(room, QStringLiteral("ola")));
    eve.say(room, linkText);
    EXPECT_TRUE(eve.waitForMessage(room, QStringLiteral("bot"), QStringLiteral("- ola - ")));

    // The owner takes another nick and the old one is free for anyone. (Not ola again:
    // ejabberd gives a moderator back the role when she rejoins.)
    ASSERT_TRUE(anna.changeNick(room, QStringLiteral("anna2")));
    // Has to follow anna's own change, because the server does not let two people hold one nick.
    ASSERT_TRUE(eve.changeNick(room, QStringLiteral("anna")));
    // eve was already warned as ola, yet under the new nick the test expects a first warning
    // again, this time naming anna.
    eve.say(room, linkText);
    EXPECT_TRUE(eve.waitForMessage(room, QStringLiteral("bot"), QStringLiteral("- anna - ")));
    // anna2 is still the owner and still exempt.
    anna.say(room, linkText);
    // Sent on the same connection as anna's link and after it, so the answer shows that the link
    // has been handled.
    ASSERT_TRUE(roundTrip(anna, room));
    EXPECT_EQ(botMessagesContaining(QStringLiteral("- anna2 - ")), 0);
}

TEST_P(LiveGuardingTest, AKickTheServerRefusesIsReportedAndTheBotCarriesOn)
{
    // anna's room, in which the bot is a plain participant without the right to kick.
    ChatUser &anna = user(QStringLiteral("anna"));
    ASSERT_TRUE(anna.join(room, QStringLiteral("anna")));
    // With ost_set off the first link leads straight to a kick, which the server then turns down.
    startBot(linkSettings({{QStringLiteral("ost_set"), false}}));
    ChatUser &ola = user(QStringLiteral("ola"));
    ASSERT_TRUE(ola.join(room, QStringLiteral("ola")));

    ola.say(room, linkText);
    const QJsonObject refused{{QStringLiteral("action"), QStringLiteral("refused")},
                              {QStringLiteral("room"), room},
                              {QStringLiteral("nick"), QStringLiteral("ola")}};
    ASSERT_TRUE(m_bot.waitForAction(refused)) << m_bot.errText().toStdString();
    // The wait above guarantees at least one refused entry, so the condition is really checked:
    // the report must say why the server declined.
    for (const QJsonObject &action : m_bot.actions()) {
        if (action.value(QLatin1String("action")) == QLatin1String("refused")) {
            EXPECT_FALSE(action.value(QLatin1String("condition")).toString().isEmpty());
        }
    }
    EXPECT_TRUE(ola.inRoom());
    EXPECT_TRUE(m_bot.running());
    // A running process alone is not proof enough; the bot must still answer in the room after the
    // refusal.
    EXPECT_TRUE(roundTrip(anna, room));
}

TEST_P(LiveGuardingTest, ABanWithoutTheRealAddressBecomesAKickAndSaysSo)
{
    // anna owns the room, so the bot is no moderator, and in a semi-anonymous room the real
    // addresses of others are shown to moderators only.
    ChatUser &anna = user(QStringLiteral("anna"));
    ASSERT_TRUE(anna.join(room, QStringLiteral("anna")));
    // No warning step, and a ban in place of a kick. The "1" given for ban_count2 appears as 60 s
    // in the message expected below.
    startBot(linkSettings(
        {{QStringLiteral("ost_set"), false}, {QStringLiteral("ban_count2"), QStringLiteral("1")}}));
    ChatUser &ola = user(QStringLiteral("ola"));
    ASSERT_TRUE(ola.join(room, QStringLiteral("ola")));
    ola.say(room, linkText);
    EXPECT_TRUE(m_bot.waitForErrText(QStringLiteral("kicking instead of a ban of 60 s")));
    // Checked after the message about the kick, when the decision against a ban has been made: no
    // state file may have been written for it.
    EXPECT_FALSE(QFile::exists(workPath(QStringLiteral("kestrix-state.json"))));
}

// Runs every guarding test against each server from everyServer(), so the expectations must hold
// for all of them alike.
INSTANTIATE_TEST_SUITE_P(Servers, LiveGuardingTest, everyServer(), serverTestName);
