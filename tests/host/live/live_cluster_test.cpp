// A room on a two-node ejabberd cluster on loopback: the bot's account is served by the
// first node (127.0.0.1), the people by the second (127.0.0.2), and the room is the
// cluster's. The bot guards it as on one server, also across a restart of the node that
// serves the people.
#include "tests/host/live/ejabberd_server.h"
#include "tests/host/live/event_wait.h"
#include "tests/host/live/live_room_fixture.h"

namespace {

const QString linkText = QStringLiteral("see www.example.com now");
const QString warningPart = QStringLiteral("OSTRZEGAM");

} // namespace

class LiveClusterTest : public LiveRoomTest {
protected:
    LiveClusterTest()
        : LiveRoomTest(Server::Ejabberd)
        , m_secondNode(QStringLiteral("127.0.0.2"), &dynamic_cast<EjabberdServer &>(m_server))
    {}

    void SetUp() override
    {
        LiveRoomTest::SetUp();
        ASSERT_TRUE(m_secondNode.start()) << m_secondNode.errorText().toStdString();
        ASSERT_TRUE(m_secondNode.joinCluster()) << m_secondNode.errorText().toStdString();
    }

    void TearDown() override
    {
        m_secondUsers.clear();
        LiveRoomTest::TearDown();
        m_secondNode.kill();
    }

    // A person logged in on the second node.
    ChatUser &onSecondNode(const QString &name)
    {
        auto &slot = m_secondUsers[name];
        if (!slot) {
            slot = std::make_unique<ChatUser>(name, passwordOf(name), m_secondNode.port(),
                                              m_secondNode.address());
            EXPECT_TRUE(slot->login()) << name.toStdString() << " on the second node";
        }
        return *slot;
    }

    EjabberdServer m_secondNode;
    std::map<QString, std::unique_ptr<ChatUser>> m_secondUsers;
};

TEST_F(LiveClusterTest, TheBotGuardsARoomWhoseOffendersAnotherNodeServes)
{
    startBot(linkSettings({{QStringLiteral("ban_count2"), QStringLiteral("1")}}));
    ChatUser &ola = onSecondNode(QStringLiteral("ola"));
    ASSERT_TRUE(ola.join(room, QStringLiteral("ola")));
    EXPECT_TRUE(ola.seesOccupant(QStringLiteral("bot"))) << "one room across both nodes";
    ola.say(room, linkText);
    ASSERT_TRUE(ola.waitForMessage(room, QStringLiteral("bot"), warningPart));
    ola.say(room, linkText);
    ASSERT_TRUE(waitUntil([&] { return ola.removedCode() == 301; }));
    EXPECT_FALSE(ola.join(room, QStringLiteral("ola"))) << "the ban holds on her node";

    // The second node goes down and comes back; the bot, on the first, stays.
    m_secondUsers.clear();
    m_secondNode.stop();
    ASSERT_TRUE(m_secondNode.start()) << m_secondNode.errorText().toStdString();
    ChatUser &eve = onSecondNode(QStringLiteral("eve"));
    ASSERT_TRUE(eve.join(room, QStringLiteral("eve")));
    eve.say(room, linkText);
    EXPECT_TRUE(eve.waitForMessage(room, QStringLiteral("bot"), warningPart));
    eve.say(room, linkText);
    EXPECT_TRUE(waitUntil([&] { return eve.removedCode() == 301; }));
    EXPECT_FALSE(onSecondNode(QStringLiteral("ola")).join(room, QStringLiteral("ola")))
        << "the ban outlives the node's restart";
    EXPECT_EQ(m_bot.countActions({{QStringLiteral("action"), QStringLiteral("connection")},
                                  {QStringLiteral("state"), QStringLiteral("lost")}}),
              0);
    EXPECT_EQ(botKicks(QStringLiteral("ola")), 1);
    EXPECT_EQ(botKicks(QStringLiteral("eve")), 1);
}
