// The management room on its own: reports folded per kind and room, commands parsed,
// authorised by real address and answered once, with actions recorded in place of the bot.
#include "host/live/management_room.h"

#include "tests/support/qt_printers.h"

#include <gtest/gtest.h>

namespace {

// Stands in for the bot behind the room under test. Each action returns a fixed text, so an answer
// shows which action a command reached, and the two that change something also leave a trace that
// shows whether they ran at all. The fixture hands this object to the room with a made-up clock.
class RecordedActions : public ManagementActions {
public:
    QString status() const override { return QStringLiteral("status answer"); }
    QString bans() const override { return QStringLiteral("bans answer"); }
    QString liftNow(const QString &room, const QString &jid) override
    {
        // Both arguments go into one string, so a single comparison checks their order and their
        // case.
        lifted << room + QLatin1Char(' ') + jid;
        return QStringLiteral("lifted");
    }
    QString why(const QString &nick) const override { return QStringLiteral("why ") + nick; }
    QString reload() override
    {
        ++reloads;
        return QStringLiteral("reloaded");
    }

    QStringList lifted;
    int reloads = 0;
};

const QString manager = QStringLiteral("mod@example.org");

class ManagementRoomTest : public ::testing::Test {
protected:
    // Declared before m_room, whose constructor takes it; members are initialised in this order.
    RecordedActions m_actions;
    ManagementRoom m_room{{QStringLiteral("Mod@Example.org")}, m_actions};
    qint64 m_now = 1000000;

    // The answer to `text` from `sender`, a fresh moment after the last one.
    QString ask(const QString &text, const QString &sender = manager)
    {
        // A whole interval passes before each command, so an empty answer from here is never the
        // rate limit at work. Tests of the limit call command() with their own times.
        m_now += ManagementRoom::replyIntervalMs;
        return m_room.command(text, sender, m_now);
    }
};

TEST_F(ManagementRoomTest, EachCommandOfAManagerIsAnsweredOnce)
{
    // A null answer stands for the help text. Spaces around a command and its case do not matter,
    // a nick keeps its case, and a surplus word after !status makes it an unknown command.
    const struct {
        const char *text;
        const char *answer;
    } cases[] = {
        {"!status", "status answer"},
        {"  !STATUS  ", "status answer"},
        {"!bans", "bans answer"},
        {"!why ola", "why ola"},
        {"!why Ola von Nick", "why Ola von Nick"},
        {"!why", "Usage: !why NICK"},
        {"!lift Lobby@Muc Ola@B", "lifted"},
        {"!lift lobby@muc", "Usage: !lift ROOM JID"},
        {"!lift a b c", "Usage: !lift ROOM JID"},
        {"!reload", "reloaded"},
        {"!help", nullptr},
        {"!nonsense", nullptr},
        {"!status now", nullptr},
    };
    for (const auto &testCase : cases) {
        const QString expected = testCase.answer == nullptr ? ManagementRoom::helpText()
                                                            : QLatin1String(testCase.answer);
        EXPECT_EQ(ask(QLatin1String(testCase.text)), expected) << testCase.text;
    }
    // Of the three !lift lines only the one with exactly two words got through, and its addresses
    // arrive in lower case.
    EXPECT_EQ(m_actions.lifted, QStringList{QStringLiteral("lobby@muc ola@b")});
    EXPECT_EQ(m_actions.reloads, 1);
}

TEST_F(ManagementRoomTest, OnlyAManagersRealAddressCommands)
{
    EXPECT_EQ(ask(QStringLiteral("!reload"), QStringLiteral("eve@example.org")),
              QStringLiteral("Refused: only my managers may give me commands."));
    // An empty sender is a room that hides addresses; its refusal differs from a stranger's.
    EXPECT_TRUE(
        ask(QStringLiteral("!reload"), QString())
            .startsWith(QStringLiteral("Refused: this room does not show me your address")));
    EXPECT_EQ(ask(QStringLiteral("!reload"), QStringLiteral("MOD@example.org")),
              QStringLiteral("reloaded"));
    // The count proves that the two refused commands did not reload anything behind their refusal.
    EXPECT_EQ(m_actions.reloads, 1);
}

TEST_F(ManagementRoomTest, TextThatIsNoCommandGetsNoAnswer)
{
    // The exclamation mark has to come first: "why !status" is ordinary talk.
    for (const char *text : {"hello", "status", " ", "", "why !status"})
        EXPECT_EQ(ask(QLatin1String(text)), QString()) << text;
}

TEST_F(ManagementRoomTest, ASenderIsAnsweredOnceInTheIntervalOthersStillAre)
{
    EXPECT_EQ(m_room.command(QStringLiteral("!status"), manager, m_now),
              QStringLiteral("status answer"));
    EXPECT_EQ(m_room.command(QStringLiteral("!status"), manager, m_now + 1), QString());
    // The interval is kept per sender, so the manager's answer a millisecond ago does not silence
    // this one. A refusal counts as an answer too, hence the silence at m_now + 2.
    EXPECT_EQ(m_room.command(QStringLiteral("!status"), QStringLiteral("eve@b"), m_now + 1),
              QStringLiteral("Refused: only my managers may give me commands."));
    EXPECT_EQ(m_room.command(QStringLiteral("!status"), QStringLiteral("eve@b"), m_now + 2),
              QString());
    // Counted from the answer at m_now: had the ignored try at m_now + 1 restarted the interval,
    // it would have a millisecond left.
    EXPECT_EQ(
        m_room.command(QStringLiteral("!status"), manager, m_now + ManagementRoom::replyIntervalMs),
        QStringLiteral("status answer"));
}

TEST_F(ManagementRoomTest, AFloodOfSendersIsNotAnsweredBeyondWhatIsRemembered)
{
    int answered = 0;
    for (int sender = 0; sender < 3000; ++sender)
        if (!m_room.command(QStringLiteral("!status"), QStringLiteral("x%1@b").arg(sender), m_now)
                 .isEmpty())
            ++answered;
    // All 3000 addresses differ and ask at the same moment, so the first 1000 fill the memory and
    // the other 2000 get silence, not even a refusal.
    EXPECT_EQ(answered, 1000);
    // Once the interval is over, the senders are forgotten and answered again.
    EXPECT_EQ(
        m_room.command(QStringLiteral("!status"), manager, m_now + ManagementRoom::replyIntervalMs),
        QStringLiteral("status answer"));
}

TEST_F(ManagementRoomTest, ABurstIsFoldedIntoACountPerKindAndRoom)
{
    QStringList posted;
    // Forty warnings within 40 ms: the first three are posted, the other 37 only counted.
    for (int i = 0; i < 40; ++i)
        posted += m_room.report(QStringLiteral("warning"), QStringLiteral("lobby@muc"),
                                QStringLiteral("warning %1").arg(i), m_now + i);
    posted += m_room.report(QStringLiteral("kick"), QStringLiteral("lobby@muc"),
                            QStringLiteral("kick 1"), m_now + 50);
    posted += m_room.report(QStringLiteral("warning"), QStringLiteral("quiet@muc"),
                            QStringLiteral("quiet warning"), m_now + 60);
    EXPECT_EQ(posted, (QStringList{QStringLiteral("warning 0"), QStringLiteral("warning 1"),
                                   QStringLiteral("warning 2"), QStringLiteral("kick 1"),
                                   QStringLiteral("quiet warning")}));
    // The burst runs from its first line, at m_now, not from its latest.
    EXPECT_EQ(m_room.nextFlushMs(), m_now + ManagementRoom::burstMs);
    EXPECT_EQ(m_room.flush(m_now + ManagementRoom::burstMs - 1), QStringList());
    // The kick's and the quiet room's bursts are over by now as well, but nothing was held back in
    // them, so they add no line.
    EXPECT_EQ(
        m_room.flush(m_now + ManagementRoom::burstMs + 60),
        QStringList{QStringLiteral("\u2026 and 37 more warnings in lobby@muc in the last 10 s")});
    EXPECT_EQ(m_room.nextFlushMs(), -1);
    // After the burst, the next line is posted again.
    EXPECT_EQ(m_room.report(QStringLiteral("warning"), QStringLiteral("lobby@muc"),
                            QStringLiteral("later"), m_now + ManagementRoom::burstMs + 100),
              QStringList{QStringLiteral("later")});
}

TEST_F(ManagementRoomTest, ABurstThatEndsIsCountedBeforeTheNextLine)
{
    // Three are posted and two held back. With no room given, the summary names none.
    for (int i = 0; i < 5; ++i)
        m_room.report(QStringLiteral("connection"), QString(), QStringLiteral("lost"), m_now);
    // Nobody called flush(): the report itself first returns the count that is due, so the room
    // reads events in order.
    EXPECT_EQ(m_room.report(QStringLiteral("ban"), QStringLiteral("lobby@muc"),
                            QStringLiteral("ban 1"), m_now + ManagementRoom::burstMs),
              (QStringList{QStringLiteral("\u2026 and 2 more connection events in the last 10 s"),
                           QStringLiteral("ban 1")}));
}

} // namespace
