// The bot's output held back by the server's rate limit: a kick overtakes the warnings
// queued before it, the warnings keep their order, and what the full queue drops is
// reported.
#include "tests/host/live/live_room_fixture.h"

#include "tests/host/live/event_wait.h"

#include <QElapsedTimer>
#include <QRegularExpression>

namespace {

const QString linkText = QStringLiteral("see www.example.com now");
const QString warningPart = QStringLiteral("OSTRZEGAM");

// The nicks that `texts` warn, in their order.
QStringList warnedNicks(const QStringList &texts)
{
    static const QRegularExpression warnedNick(QStringLiteral("- ((ola|eve)\\d+) - "));
    QStringList nicks;
    for (const QString &text : texts) {
        const QRegularExpressionMatch match = warnedNick.match(text);
        if (text.contains(warningPart) && match.hasMatch())
            nicks << match.captured(1);
    }
    return nicks;
}

QStringList bodiesSeen(const ChatUser &person)
{
    QStringList bodies;
    for (const RoomMessage &message : person.messages())
        bodies << message.body;
    return bodies;
}

} // namespace

// Only the bot's connection is read slowly (Prosody's `limits`, ejabberd's shaper); the
// people write as fast as they like.
class RateLimitedRoomTest : public LiveServersTest {
protected:
    void SetUp() override
    {
        m_server.limitClientRate(4000,
                                 {QStringLiteral("anna@localhost"), QStringLiteral("ola@localhost"),
                                  QStringLiteral("eve@localhost")});
        LiveServersTest::SetUp();
    }
};

TEST_P(RateLimitedRoomTest, AKickOvertakesTheQueuedWarningsAndTheDroppedAreReported)
{
    // Two offenders take a fresh nick for every link, so that each link is warned: more
    // warnings (about 550 bytes each) than the queue holds, and at 4 kB/s minutes of them.
    constexpr int linksPerOffender = 300;
    startBot(linkSettings());
    ChatUser &anna = user(QStringLiteral("anna"));
    ASSERT_TRUE(anna.join(room, QStringLiteral("anna")));
    ChatUser &ola = user(QStringLiteral("ola"));
    ChatUser &eve = user(QStringLiteral("eve"));
    ASSERT_TRUE(ola.join(room, QStringLiteral("ola")));
    ASSERT_TRUE(eve.join(room, QStringLiteral("eve")));
    for (int index = 1; index <= linksPerOffender; ++index) {
        ola.takeNick(room, QStringLiteral("ola%1").arg(index));
        ola.say(room, linkText);
        eve.takeNick(room, QStringLiteral("eve%1").arg(index));
        eve.say(room, linkText);
    }
    ASSERT_TRUE(waitUntil(
        [&] { return botMessagesContaining(warningPart) == 2 * linksPerOffender; }, 15000))
        << botMessagesContaining(warningPart) << " warnings; " << m_bot.errText().toStdString();

    // eve's latest nick was warned: her next link is kicked.
    QElapsedTimer sinceOffence;
    sinceOffence.start();
    eve.say(room, linkText);
    ASSERT_TRUE(waitUntil([&] { return eve.removedCode() != 0; }, 10000))
        << warnedNicks(bodiesSeen(anna)).size() << " warnings seen";
    EXPECT_EQ(eve.removedCode(), 307);
    const QStringList seen = warnedNicks(bodiesSeen(anna));
    EXPECT_LT(seen.size(), linksPerOffender)
        << "the kick came " << sinceOffence.elapsed() << " ms after the offence";
    // The warnings seen are the first the bot sent, in its order.
    QStringList sent;
    for (const QJsonObject &action : m_bot.actions()) {
        if (action.value(QLatin1String("action")) == QLatin1String("message"))
            sent << action.value(QLatin1String("text")).toString();
    }
    EXPECT_EQ(seen, warnedNicks(sent).mid(0, seen.size()));

    const QJsonObject droppedWarning{{QStringLiteral("action"), QStringLiteral("dropped")},
                                     {QStringLiteral("room"), room},
                                     {QStringLiteral("stanza"), QStringLiteral("message")}};
    const int dropped = m_bot.countActions(droppedWarning);
    EXPECT_GT(dropped, 0);
    int total = 0;
    for (const QJsonObject &action : m_bot.actions()) {
        if (action.value(QLatin1String("action")) == QLatin1String("dropped")) {
            EXPECT_EQ(action.value(QLatin1String("dropped")).toInt(), ++total);
        }
    }
    EXPECT_EQ(total, dropped);
}

INSTANTIATE_TEST_SUITE_P(Servers, RateLimitedRoomTest, everyServer(), serverTestName);
