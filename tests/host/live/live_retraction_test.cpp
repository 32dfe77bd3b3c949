// The offending message taken back from the room: seen by another occupant as a
// moderator's retraction, and a tombstone in the room's archive; and a room that offers
// no moderation, reported while the kicks go on.
#include "tests/host/live/live_room_fixture.h"

#include "tests/host/live/event_wait.h"

namespace {

// On Prosody alone: ejabberd offers no message moderation (LiveNoModerationTest below).
class LiveRetractionTest : public LiveRoomTest {
protected:
    // Done in the constructor because GoogleTest runs it before `SetUp`, so the modules are chosen
    // before the fixture is set up. `muc_mam` gives messages the ids by which they are retracted,
    // and `muc_moderation` lets a moderator retract them.
    LiveRetractionTest()
    {
        prosody().setRoomModules({QStringLiteral("muc_mam"), QStringLiteral("muc_moderation")});
    }

    // The room's id of the first message `nick` sent with `part` in its body, as `user` saw it.
    static QString stanzaIdSeen(const ChatUser &user, const QString &nick, const QString &part)
    {
        // The first match wins, so `part` must be a word that tells the messages of one nick
        // apart, such as "first" and "second". An empty result means that no match has arrived yet
        // or that the room stamped no id, so callers wait for the message and then check the id.
        for (const RoomMessage &message : user.messages())
            if (message.nick == nick && message.body.contains(part))
                return message.stanzaId;
        return QString();
    }
};

} // namespace

// The account sets no `retract` here, so this is the default behaviour: only the message that led
// to the kick is taken back.
TEST_F(LiveRetractionTest, TheKickedMessageIsRetractedAndTheWarnedOneStays)
{
    startBot(linkSettings());
    ChatUser &anna = user(QStringLiteral("anna"));
    ChatUser &ola = user(QStringLiteral("ola"));
    ASSERT_TRUE(anna.join(room, QStringLiteral("anna")));
    ASSERT_TRUE(ola.join(room, QStringLiteral("ola")));

    ola.say(room, QStringLiteral("first www.example.com"));
    ASSERT_TRUE(anna.waitForMessage(room, QStringLiteral("ola"), QStringLiteral("first")));
    // Waiting for the warning before the next link makes sure that the second message is the one
    // punished by a kick.
    ASSERT_TRUE(waitUntil([&] { return botMessagesContaining(QStringLiteral("OSTRZEGAM")) == 1; }));
    ola.say(room, QStringLiteral("second www.example.com"));
    ASSERT_TRUE(anna.waitForMessage(room, QStringLiteral("ola"), QStringLiteral("second")));
    const QString kickedId = stanzaIdSeen(anna, QStringLiteral("ola"), QStringLiteral("second"));
    ASSERT_FALSE(kickedId.isEmpty()) << "the room stamps no ids: is muc_mam loaded?";

    // The id the bot reports has to be the one Anna saw on the second message, which proves that
    // the right message was named and not merely that one was retracted.
    EXPECT_TRUE(m_bot.waitForAction({{QStringLiteral("action"), QStringLiteral("retracted")},
                                     {QStringLiteral("room"), room},
                                     {QStringLiteral("nick"), QStringLiteral("ola")},
                                     {QStringLiteral("id"), kickedId}}))
        << m_bot.errText().toStdString();
    EXPECT_EQ(botKicks(QStringLiteral("ola")), 1);
    // The bot's report and the room's notice to Anna travel separately, so the notice is waited
    // for. The exact comparison after it then shows that the warned message was left alone.
    EXPECT_TRUE(waitUntil([&] { return anna.retractedIds().contains(kickedId); }));
    EXPECT_EQ(anna.retractedIds(), QStringList{kickedId});

    QStringList archived;
    ASSERT_TRUE(anna.archivedBodies(room, &archived));
    // On the list, `contains` asks for a whole body equal to the text. The check for "second"
    // joins the bodies first, so that it finds the word inside any body, even one that was altered
    // rather than removed.
    EXPECT_TRUE(archived.contains(QStringLiteral("first www.example.com")))
        << archived.join('|').toStdString();
    EXPECT_FALSE(archived.join(QLatin1Char('|')).contains(QStringLiteral("second")))
        << archived.join('|').toStdString();
}

// Two links give one warning and one kick, and by default only the kicked message is retracted,
// hence `done` is 1 and `refused` is 0.
TEST_F(LiveRetractionTest, TheExplanationAndTheSummaryCountTheRetractions)
{
    startBot(linkSettings(), {QStringLiteral("--explain"), QStringLiteral("--summary")});
    ChatUser &ola = user(QStringLiteral("ola"));
    ASSERT_TRUE(ola.join(room, QStringLiteral("ola")));
    ola.say(room, QStringLiteral("first www.example.com"));
    ola.say(room, QStringLiteral("second www.example.com"));
    ASSERT_TRUE(m_bot.waitForAction({{QStringLiteral("action"), QStringLiteral("retracted")},
                                     {QStringLiteral("nick"), QStringLiteral("ola")}}))
        << m_bot.errText().toStdString();
    // The output is read only after the bot has stopped, so that it is complete and a repeated
    // line would be counted too.
    ASSERT_TRUE(m_bot.stop());
    EXPECT_EQ(m_bot.outLines()
                  .filter(QStringLiteral("{\"retractions\":{\"done\":1,\"refused\":0}}"))
                  .size(),
              1)
        << m_bot.outLines().join('\n').toStdString();
    EXPECT_EQ(m_bot.outLines().filter(QStringLiteral("{\"summary\":")).size(), 1);
}

// With `retract` set to "offences" a warning is enough: Ola sends a single link and is never
// kicked, yet that message is taken back.
TEST_F(LiveRetractionTest, WithOffencesTheWarnedMessageIsRetractedTooButNotTheBotsOwn)
{
    // Written before the bot starts, so that it starts with this setting.
    writeAccount({{QStringLiteral("retract"), QStringLiteral("offences")}});
    startBot(linkSettings());
    ChatUser &anna = user(QStringLiteral("anna"));
    ChatUser &ola = user(QStringLiteral("ola"));
    ASSERT_TRUE(anna.join(room, QStringLiteral("anna")));
    ASSERT_TRUE(ola.join(room, QStringLiteral("ola")));
    ola.say(room, QStringLiteral("first www.example.com"));
    ASSERT_TRUE(anna.waitForMessage(room, QStringLiteral("ola"), QStringLiteral("first")));
    const QString warnedId = stanzaIdSeen(anna, QStringLiteral("ola"), QStringLiteral("first"));
    ASSERT_FALSE(warnedId.isEmpty());
    EXPECT_TRUE(waitUntil([&] { return anna.retractedIds().contains(warnedId); }));
    // A harmless message must stay. Once Anna has seen it, 300 ms are left for any wrong
    // retraction to reach her, and the exact list then rules out both this message and the bot's
    // own warning.
    ola.say(room, QStringLiteral("hello, no link"));
    ASSERT_TRUE(anna.waitForMessage(room, QStringLiteral("ola"), QStringLiteral("no link")));
    runEventsFor(300);
    EXPECT_EQ(anna.retractedIds(), QStringList{warnedId});
}

// Prosody without muc_moderation, and ejabberd, which offers none (its rooms archive and
// stamp ids all the same): the bot says so once per room and goes on kicking.
class LiveNoModerationTest : public LiveServersTest {};

TEST_P(LiveNoModerationTest, ARoomWithoutModerationIsReportedAndTheKickGoesOn)
{
    startBot(linkSettings());
    ChatUser &ola = user(QStringLiteral("ola"));
    ASSERT_TRUE(ola.join(room, QStringLiteral("ola")));
    // The bot is expected to report this before Ola has written anything, so the report does not
    // depend on an offence.
    const QJsonObject unavailable{{QStringLiteral("action"), QStringLiteral("retraction")},
                                  {QStringLiteral("room"), room},
                                  {QStringLiteral("state"), QStringLiteral("unavailable")}};
    EXPECT_TRUE(m_bot.waitForAction(unavailable)) << m_bot.errText().toStdString();
    ola.say(room, QStringLiteral("first www.example.com"));
    ola.say(room, QStringLiteral("second www.example.com"));
    EXPECT_TRUE(waitUntil([&] { return botKicks(QStringLiteral("ola")) == 1; }));
    // Status code 307 is how a room tells an occupant of a kick, so the removal is confirmed from
    // Ola's side as well as in the bot's own actions.
    EXPECT_TRUE(waitUntil([&] { return ola.removedCode() == 307; }));
    ASSERT_TRUE(m_bot.stop());
    // Counted after the bot has stopped: the two offences must not have led to a second report for
    // the same room.
    EXPECT_EQ(m_bot.countActions(unavailable), 1);
    EXPECT_EQ(m_bot.countActions({{QStringLiteral("action"), QStringLiteral("retracted")}}), 0);
    EXPECT_EQ(m_bot.countActions({{QStringLiteral("action"), QStringLiteral("refused")}}), 0)
        << "no retraction is asked for where the room offers none";
}

INSTANTIATE_TEST_SUITE_P(Servers, LiveNoModerationTest, everyServer(), serverTestName);
