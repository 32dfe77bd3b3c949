// The management room against a real server: reports of what the bot does, and commands
// obeyed from managers alone, decided by the real address the room shows the bot.
#include "tests/host/live/live_room_fixture.h"

#include "host/live/management_room.h"
#include "tests/host/live/event_wait.h"

#include <QJsonArray>

namespace {

// The bot gets into this room through its account file, while `room` is the room it guards; the
// tests tell the two apart by address.
const QString modsRoom = QStringLiteral("mods@conference.localhost");

// The manager is given as an account address, not a nick. The tests depend on that: Anna commands
// under the nick "boss", and Eve gains nothing by calling herself "anna".
QJsonObject managedAccount()
{
    return {{QStringLiteral("management_room"), modsRoom},
            {QStringLiteral("managers"), QJsonArray{QStringLiteral("anna@localhost")}}};
}

// The bot's messages `user` saw in `room` containing `part`.
int botSaid(const ChatUser &user, const QString &room, const QString &part)
{
    // Counts only what `user` has received so far and does not wait, so a count means something
    // only after a `waitForMessage` or a pause. The nick check keeps a person's own text, which
    // the room echoes, out of the count.
    int count = 0;
    for (const RoomMessage &message : user.messages())
        if (message.room == room && message.nick == QStringLiteral("bot") &&
            message.body.contains(part))
            ++count;
    return count;
}

} // namespace

class LiveManagementTest : public LiveServersTest {};

// The bot has to be in the management room before Anna joins: as the first to enter it creates the
// room and owns it, and so is shown her real address. Without that her commands would be refused,
// as in the last test of this file.
TEST_P(LiveManagementTest, TheManagementRoomHearsOfEachActionAndAManagerCommands)
{
    writeAccount(managedAccount());
    startBot(linkSettings());
    ASSERT_TRUE(m_bot.waitForAction(joinedAction(modsRoom))) << m_bot.errText().toStdString();
    ChatUser &anna = user(QStringLiteral("anna"));
    ChatUser &ola = user(QStringLiteral("ola"));
    ASSERT_TRUE(anna.join(modsRoom, QStringLiteral("boss")));
    ASSERT_TRUE(ola.join(room, QStringLiteral("ola")));

    // Ola's first link brings a warning and her second a kick. These two reports are also what the
    // `!status` totals further down add up to: 1 warning, 1 kick, 0 bans.
    ola.say(room, QStringLiteral("see www.example.com"));
    EXPECT_TRUE(anna.waitForMessage(modsRoom, QStringLiteral("bot"),
                                    QStringLiteral("warning: ola in ") + room +
                                        QStringLiteral(" (links)")));
    ola.say(room, QStringLiteral("again www.example.com"));
    EXPECT_TRUE(
        anna.waitForMessage(modsRoom, QStringLiteral("bot"),
                            QStringLiteral("kick: ola from ") + room + QStringLiteral(" (links)")));

    anna.say(modsRoom, QStringLiteral("!status"));
    EXPECT_TRUE(anna.waitForMessage(modsRoom, QStringLiteral("bot"), QStringLiteral("Connected.")));
    // These counts do not wait, so the lines on both rooms must have arrived by the time
    // "Connected." is seen.
    EXPECT_EQ(botSaid(anna, modsRoom, room + QStringLiteral(": guarded, moderator/owner")), 1);
    EXPECT_EQ(botSaid(anna, modsRoom, modsRoom + QStringLiteral(": not guarded")), 1);
    EXPECT_EQ(botSaid(anna, modsRoom, QStringLiteral("links 1 warnings, 1 kicks, 0 bans")), 1);
    // The pause outlasts the bot's reply interval by 200 ms, so that the next command does not
    // fall within the interval of the last reply.
    runEventsFor(int(ManagementRoom::replyIntervalMs) + 200);
    anna.say(modsRoom, QStringLiteral("!why ola"));
    EXPECT_TRUE(anna.waitForMessage(modsRoom, QStringLiteral("bot"),
                                    QStringLiteral("Last actions on ola:")));
    runEventsFor(int(ManagementRoom::replyIntervalMs) + 200);
    anna.say(modsRoom, QStringLiteral("!frobnicate"));
    EXPECT_TRUE(
        anna.waitForMessage(modsRoom, QStringLiteral("bot"), QStringLiteral("Commands: !status")));

    // A direct message is a command as well.
    runEventsFor(int(ManagementRoom::replyIntervalMs) + 200);
    // For a direct message the sender's bare address stands where the room would, and the
    // resource, "kestrix", where the nick would.
    anna.tell(QStringLiteral("bot@localhost"), QStringLiteral("!bans"));
    EXPECT_TRUE(anna.waitForMessage(QStringLiteral("bot@localhost"), QStringLiteral("kestrix"),
                                    QStringLiteral("No pending lifts.")));
}

TEST_P(LiveManagementTest, ANickIsNoManagerAndAGuardedRoomTakesNoCommands)
{
    writeAccount(managedAccount());
    startBot(linkSettings());
    ASSERT_TRUE(m_bot.waitForAction(joinedAction(modsRoom))) << m_bot.errText().toStdString();
    ChatUser &eve = user(QStringLiteral("eve"));
    ChatUser &anna = user(QStringLiteral("anna"));
    // Eve takes the manager's own name as her nick.
    ASSERT_TRUE(eve.join(modsRoom, QStringLiteral("anna")));
    // `!reload` would leave a trace if it were obeyed: the bot writes "read again" to standard
    // error when it rereads its settings, which the end of the test rules out.
    eve.say(modsRoom, QStringLiteral("!reload"));
    EXPECT_TRUE(
        eve.waitForMessage(modsRoom, QStringLiteral("bot"),
                           QStringLiteral("Refused: only my managers may give me commands.")));
    // The manager in a guarded room is not obeyed there.
    ASSERT_TRUE(anna.join(room, QStringLiteral("anna")));
    anna.say(room, QStringLiteral("!status"));
    // The echo of "hello" shows that the room has already passed on the earlier `!status`. The 500
    // ms after it give a wrong answer time to arrive before the count of 0 is taken.
    anna.say(room, QStringLiteral("hello"));
    ASSERT_TRUE(anna.waitForMessage(room, QStringLiteral("anna"), QStringLiteral("hello")));
    runEventsFor(500);
    EXPECT_EQ(botSaid(anna, room, QStringLiteral("Connected.")), 0);
    EXPECT_FALSE(m_bot.errText().contains(QStringLiteral("read again")));
}

TEST_P(LiveManagementTest, WhereTheRoomHidesAddressesFromTheBotEveryCommandIsRefused)
{
    // Anna owns the management room before the bot comes; the bot is a participant there
    // and, in a semi-anonymous room, sees no one's real address.
    ChatUser &anna = user(QStringLiteral("anna"));
    // Joining before the bot starts is what makes the difference here; in the other tests the bot
    // enters this room first.
    ASSERT_TRUE(anna.join(modsRoom, QStringLiteral("boss")));
    writeAccount(managedAccount());
    startBot(linkSettings());
    ASSERT_TRUE(m_bot.waitForAction(joinedAction(modsRoom))) << m_bot.errText().toStdString();
    anna.say(modsRoom, QStringLiteral("!status"));
    EXPECT_TRUE(
        anna.waitForMessage(modsRoom, QStringLiteral("bot"),
                            QStringLiteral("Refused: this room does not show me your address")));
    // Anna is a listed manager, so the refusal comes from the hidden address alone, and no status
    // may slip out beside it.
    EXPECT_EQ(botSaid(anna, modsRoom, QStringLiteral("Connected.")), 0);
}

INSTANTIATE_TEST_SUITE_P(Servers, LiveManagementTest, everyServer(), serverTestName);
