// The rooms the bot cannot be in: its nick taken, kicked or banned by an owner,
// members-only, password-protected, closed to it. Each change is a `room` event, the bot
// joins again where a join can mend it, and leaves the rest to the operator.
#include "tests/host/live/live_room_fixture.h"

#include "tests/host/live/event_wait.h"

#include <QJsonArray>
#include <QRegularExpression>

namespace {

const QString linkText = QStringLiteral("free stuff at www.example.net");
const QString warningPart = QStringLiteral("OSTRZEGAM");

// A pattern for waitForAction() and countActions(). Without a condition it also matches events
// that carry one: the ban test below counts "rejoining" this way, though the event says "kicked".
QJsonObject roomAction(const QString &room, const char *state, const char *condition = nullptr)
{
    QJsonObject action{{QStringLiteral("action"), QStringLiteral("room")},
                       {QStringLiteral("room"), room},
                       {QStringLiteral("state"), QLatin1String(state)}};
    if (condition != nullptr)
        action.insert(QStringLiteral("condition"), QLatin1String(condition));
    return action;
}

// The room events of `room` as "STATE CONDITION" lines, in their order.
QStringList roomStates(BotProcess &bot, const QString &room)
{
    QStringList states;
    for (const QJsonObject &action : bot.actions()) {
        // The trim drops the space left when an event has no condition, so "joined " becomes
        // "joined".
        if (action.value(QLatin1String("action")) == QLatin1String("room") &&
            action.value(QLatin1String("room")) == room)
            states << (action.value(QLatin1String("state")).toString() + QLatin1Char(' ') +
                       action.value(QLatin1String("condition")).toString())
                          .trimmed();
    }
    return states;
}

// The nick must match exactly, the text only in part. The room is not compared, so messages from
// every room this user has joined are counted.
int messagesFrom(const ChatUser &user, const QString &nick, const QString &part)
{
    int count = 0;
    for (const RoomMessage &message : user.messages())
        count += message.nick == nick && message.body.contains(part) ? 1 : 0;
    return count;
}

} // namespace

class TakenNickTest : public OnEveryServerWith<LiveRoomTest, bool> {};

// true: --output jsonl; false: text.
TEST_P(TakenNickTest, TheBotJoinsUnderTheNextNickAndTellsTheOccupantFromItself)
{
    const bool jsonl = extra();
    // anna opens the room, so that eve is a plain participant.
    ASSERT_TRUE(user(QStringLiteral("anna")).join(room, QStringLiteral("anna")));
    // eve takes the nick "bot" before the bot starts, so the bot's first join must meet a
    // conflict.
    ChatUser &eve = user(QStringLiteral("eve"));
    ASSERT_TRUE(eve.join(room, QStringLiteral("bot")));
    // startBot() is not used because it always asks for jsonl output, and this test also runs with
    // text. The warning text is given a link of its own so that the bot would react to it if it
    // screened its own messages.
    QStringList arguments{
        QStringLiteral("--account"), writeAccount(), QStringLiteral("--settings"),
        writeSettings(linkSettings({{QStringLiteral("ost_link_comm"),
                                     QStringLiteral("no links such as www.example.org here")}}))};
    if (jsonl)
        arguments << QStringLiteral("--output") << QStringLiteral("jsonl");
    m_bot.start(m_work.path(), arguments);
    // Watches the room through eve's client, which works for both output forms.
    ASSERT_TRUE(waitUntil([&] { return eve.seesOccupant(QStringLiteral("bot_2")); }))
        << m_bot.errText().toStdString();
    // ejabberd adds the error's text, in brackets after the condition.
    const QRegularExpression retry(QRegularExpression::escape(room) +
                                   QStringLiteral(": conflict( \\([^)]*\\))?; joining it again "
                                                  "in 0\\.5 s as bot_2"));
    // The room's name is escaped because its dots would otherwise match any character. The
    // bracketed part is optional, so both ": conflict; joining" and ": conflict (some text);
    // joining" match.
    EXPECT_TRUE(m_bot.errText().contains(retry)) << m_bot.errText().toStdString();

    // eve, named as the bot asked to be, is screened like anyone; the bot's own warning
    // (with a link in it) comes back from bot_2 and is not.
    eve.say(room, linkText);
    ASSERT_TRUE(eve.waitForMessage(room, QStringLiteral("bot_2"), QStringLiteral("no links such")));
    // This also serves as a marker. The warning was already in the room when eve sends it, so by
    // the time the bot answers, it has had its own warning back, and the count below would show a
    // second one.
    eve.say(room, QStringLiteral("bot.info"));
    ASSERT_TRUE(eve.waitForMessage(room, QStringLiteral("bot_2"), QStringLiteral("Kestrix")));
    EXPECT_EQ(messagesFrom(eve, QStringLiteral("bot_2"), QStringLiteral("no links such")), 1);

    if (jsonl) {
        // The whole list is compared, so a second refusal or a further attempt would fail the test
        // as well.
        EXPECT_EQ(roomStates(m_bot, room),
                  (QStringList{QStringLiteral("refused conflict"),
                               QStringLiteral("rejoining conflict"), QStringLiteral("joined")}));
        EXPECT_EQ(m_bot.countActions(joinedAction(room)), 1);
        // The second link is kicked, under the nick eve has in the room.
        eve.say(room, linkText);
        // The nick counted is eve's: she is "bot" in this room, while the bot itself is "bot_2".
        EXPECT_TRUE(waitUntil([&] { return botKicks(QStringLiteral("bot")) == 1; }));
        return;
    }
    const QString lobby = QRegularExpression::escape(room);
    // Picks the lines about this room's state out of the text output: a UTC time with
    // milliseconds, the account's label, one of three verbs and the room. Other lines, such as
    // messages, are dropped.
    const QRegularExpression roomLine(
        QStringLiteral(
            "^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z: xmpp/bot (cannot join "
            "|joins |joined )") +
        lobby);
    // The time stamps are cut off first, because they differ on each run. The three lines left are
    // the text form of refused, rejoining and joined in the branch above.
    EXPECT_EQ(
        m_bot.outLines().filter(roomLine).replaceInStrings(
            QRegularExpression(QStringLiteral("^.*Z: ")), QString()),
        (QStringList{QStringLiteral("xmpp/bot cannot join ") + room + QStringLiteral(": conflict"),
                     QStringLiteral("xmpp/bot joins ") + room +
                         QStringLiteral(" again in 0.5 s as bot_2 (conflict)"),
                     QStringLiteral("xmpp/bot joined ") + room}))
        << m_bot.outLines().join(QLatin1Char('\n')).toStdString();
}

// Two servers and two outputs give four cases. The last value changes fastest, so indexes 0 and 1
// are Prosody with jsonl and text, 2 and 3 ejabberd with the same. The index in serverCaseName
// keeps their names apart.
INSTANTIATE_TEST_SUITE_P(BothOutputs, TakenNickTest,
                         ::testing::Combine(everyServer(), ::testing::Values(true, false)),
                         serverCaseName<bool>);

// Adds nothing to the fixture; it gives these tests a suite name of their own to instantiate
// below.
class LiveRoomsTest : public LiveServersTest {};

TEST_P(LiveRoomsTest, KickedByAnOwnerTheBotJoinsAgainAndGuardsButABanIsFinal)
{
    ChatUser &anna = user(QStringLiteral("anna"));
    // anna comes in before the bot and so creates the room, which makes her its owner with the
    // right to kick and ban.
    ASSERT_TRUE(anna.join(room, QStringLiteral("anna")));
    startBot(linkSettings());
    // Taking away an occupant's role is how multi-user chat expresses a kick; the affiliation
    // stays, so the bot may come back.
    ASSERT_TRUE(anna.setRole(room, QStringLiteral("bot"), QXmppMucItem::NoRole));
    // The first "joined" is the one startBot() waited for, so the second is the return after the
    // kick.
    ASSERT_TRUE(waitUntil([&] { return m_bot.countActions(roomAction(room, "joined")) == 2; }))
        << m_bot.errText().toStdString();
    EXPECT_EQ(roomStates(m_bot, room),
              (QStringList{QStringLiteral("joined"), QStringLiteral("left kicked"),
                           QStringLiteral("rejoining kicked"), QStringLiteral("joined")}));
    EXPECT_EQ(m_bot.countActions(joinedAction(room)), 2);

    ChatUser &ola = user(QStringLiteral("ola"));
    ASSERT_TRUE(ola.join(room, QStringLiteral("ola")));
    // Shows that the bot screens messages again after its return, and is not merely present.
    ola.say(room, linkText);
    EXPECT_TRUE(ola.waitForMessage(room, QStringLiteral("bot"), warningPart));

    // An outcast is banned by address, so no change of nick would let the bot in again.
    ASSERT_TRUE(anna.setAffiliation(room, QStringLiteral("bot@localhost"),
                                    QXmppMucItem::OutcastAffiliation));
    ASSERT_TRUE(m_bot.waitForAction(roomAction(room, "left", "banned")));
    EXPECT_TRUE(m_bot.waitForErrText(QStringLiteral("it was banned; it is not joined again until "
                                                    "the bot connects afresh")));
    // Longer than the next two waits would be.
    runEventsFor(1600);
    // The one "rejoining" is from the kick earlier. A second would mean that the bot had tried to
    // get past the ban.
    EXPECT_EQ(m_bot.countActions(roomAction(room, "rejoining")), 1);
    // Losing its only room does not end the process.
    EXPECT_TRUE(m_bot.running());
}

TEST_P(LiveRoomsTest, RoomsClosedToTheBotAreRefusedOnceAndItsPasswordOpensItsRoom)
{
    const QString membersOnly = QStringLiteral("members@conference.localhost");
    const QString locked = QStringLiteral("locked@conference.localhost");
    const QString closed = QStringLiteral("closed@conference.localhost");
    const QString secret = QStringLiteral("secret@conference.localhost");
    const QString roomPassword = QStringLiteral("open-Sesame-2");
    // anna owns each room and stays, so that none goes away.
    ChatUser &anna = user(QStringLiteral("anna"));
    // Joining a room that does not exist creates it, so anna has to be inside before she can
    // configure it or ban anyone.
    ASSERT_TRUE(anna.join(membersOnly, QStringLiteral("anna")));
    ASSERT_TRUE(anna.configureRoom(membersOnly, {{QStringLiteral("membersonly"), "1"}}));
    ASSERT_TRUE(anna.join(locked, QStringLiteral("anna")));
    ASSERT_TRUE(anna.configureRoom(locked, {{QStringLiteral("passwordprotectedroom"), "1"},
                                            {QStringLiteral("roomsecret"), "locked-Pw-1"}}));
    ASSERT_TRUE(anna.join(closed, QStringLiteral("anna")));
    // The ban is in place before the bot first comes, so this is a refused join and not a removal.
    ASSERT_TRUE(anna.setAffiliation(closed, QStringLiteral("bot@localhost"),
                                    QXmppMucItem::OutcastAffiliation));
    ASSERT_TRUE(anna.join(secret, QStringLiteral("anna")));
    ASSERT_TRUE(anna.configureRoom(secret, {{QStringLiteral("passwordprotectedroom"), "1"},
                                            {QStringLiteral("roomsecret"), roomPassword}}));
    // Without the password eve must stay out. This proves that the lock works; otherwise the bot's
    // entry below would show nothing.
    ASSERT_FALSE(user(QStringLiteral("eve")).join(secret, QStringLiteral("eve")));

    // Named by the room's entry in the account file below, and limited to its owner like
    // bot.password.
    writeFile(QStringLiteral("secret.pw"), roomPassword.toUtf8() + "\n");
    QFile::setPermissions(workPath(QStringLiteral("secret.pw")),
                          QFile::ReadOwner | QFile::WriteOwner);
    // Has to come before startBot(), which would otherwise write an account with the default room
    // only. An entry is either a plain address or an object that adds a password file. The locked
    // room is listed as a plain address, so the bot has no password for it.
    writeAccount(
        {{QStringLiteral("rooms"), QJsonArray{room, membersOnly, locked, closed,
                                              QJsonObject{{QStringLiteral("jid"), secret},
                                                          {QStringLiteral("password_file"),
                                                           QStringLiteral("secret.pw")}}}}});
    startBot(linkSettings());
    // startBot() returns once `room` is joined, and the other rooms may still be on their way.
    ASSERT_TRUE(m_bot.waitForAction(roomAction(secret, "joined"))) << m_bot.errText().toStdString();
    EXPECT_TRUE(waitUntil([&] { return anna.seesOccupant(QStringLiteral("bot")); }));

    // Each kind of closed room has its own error condition in multi-user chat: no membership, no
    // valid password, banned.
    const std::pair<QString, const char *> refusals[] = {
        {membersOnly, "registration-required"},
        {locked, "not-authorized"},
        {closed, "forbidden"},
    };
    for (const auto &[refusedRoom, condition] : refusals)
        EXPECT_TRUE(m_bot.waitForAction(roomAction(refusedRoom, "refused", condition)))
            << refusedRoom.toStdString();
    // Longer than the first two waits of a rejoin: none comes.
    runEventsFor(1600);
    // The list must hold exactly one line, so neither a second refusal nor a "rejoining" may have
    // followed.
    for (const auto &[refusedRoom, condition] : refusals)
        EXPECT_EQ(roomStates(m_bot, refusedRoom),
                  QStringList{QStringLiteral("refused ") + QLatin1String(condition)});
    // The refusals must not disturb the room that is open: it was joined once and not again.
    EXPECT_EQ(m_bot.countActions(roomAction(room, "joined")), 1);
    // Looks for parts of both room passwords in the two output streams, so a password printed only
    // in part is found too.
    for (const QString &text : {m_bot.errText(), m_bot.outLines().join(QLatin1Char('\n'))})
        EXPECT_FALSE(text.contains(QStringLiteral("Sesame")) ||
                     text.contains(QStringLiteral("Pw-1")));
}

// A server where only anna creates rooms: a room listed for the bot that nobody made is
// refused, with the server's condition, and not asked for again; the other room is guarded.
class RestrictedRoomCreationTest : public LiveServersTest {
protected:
    void SetUp() override
    {
        // The restriction is set before the base SetUp() starts the server. The server object
        // already exists, as the constructor made it.
        m_server.restrictRoomCreation(QStringLiteral("anna@localhost"));
        LiveServersTest::SetUp();
    }
};

TEST_P(RestrictedRoomCreationTest, ARoomTheBotMayNotCreateIsRefusedOnceAndTheOthersAreGuarded)
{
    const QString missing = QStringLiteral("missing@conference.localhost");
    ChatUser &anna = user(QStringLiteral("anna"));
    // The bot may not create this room either, so anna has to open it before the bot starts, or
    // startBot() would wait for a join that cannot come.
    ASSERT_TRUE(anna.join(room, QStringLiteral("anna")));
    // eve's failed join shows that the restriction is in force before the bot is judged by it.
    ASSERT_FALSE(user(QStringLiteral("eve")).join(missing, QStringLiteral("eve")));

    writeAccount({{QStringLiteral("rooms"), QJsonArray{room, missing}}});
    startBot(linkSettings());
    // Each server's own condition for it.
    const char *condition = onEjabberd() ? "forbidden" : "not-allowed";
    ASSERT_TRUE(m_bot.waitForAction(roomAction(missing, "refused", condition)))
        << m_bot.errText().toStdString();
    // Longer than the first two waits of a rejoin: none comes.
    runEventsFor(1600);
    // Exactly one refusal, with no new attempt in the time waited.
    EXPECT_EQ(roomStates(m_bot, missing),
              QStringList{QStringLiteral("refused ") + QLatin1String(condition)});
    // Asks the server through anna's client, not the bot's output. An empty list of features
    // passes too.
    EXPECT_FALSE(anna.roomFeatures(missing).contains(QStringLiteral("muc_persistent")));

    ChatUser &ola = user(QStringLiteral("ola"));
    ASSERT_TRUE(ola.join(room, QStringLiteral("ola")));
    // One refused room must not keep the bot from its work in the other.
    ola.say(room, linkText);
    EXPECT_TRUE(ola.waitForMessage(room, QStringLiteral("bot"), warningPart));
}

// Runs each test of the suite once on Prosody and once on ejabberd. A new TEST_P class needs a
// line of its own here to be run.
INSTANTIATE_TEST_SUITE_P(Servers, LiveRoomsTest, everyServer(), serverTestName);
INSTANTIATE_TEST_SUITE_P(Servers, RestrictedRoomCreationTest, everyServer(), serverTestName);
