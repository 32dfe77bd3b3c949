// Occupants whose nicks look like the bot's or the server's own are screened like anyone,
// and the bot's own warnings, echoed by the room, are not.
#include "tests/host/live/live_room_fixture.h"

#include "tests/host/live/event_wait.h"

#include <QFile>

class LiveNicksTest : public LiveServersTest {};

TEST_P(LiveNicksTest, LookAlikesOfTheBotAndTheServerAreWarnedThenKicked)
{
    // The warning holds a link: its echo would be warned were the bot not known as itself.
    const QString warning = QStringLiteral("no links such as www.example.org here");
    startBot(linkSettings({{QStringLiteral("ost_link_comm"), warning}}));
    const std::vector<std::pair<QString, QString>> people{{QStringLiteral("anna"), "Bot"},
                                                          {QStringLiteral("ola"), "BOT"},
                                                          {QStringLiteral("eve"), "system"}};
    for (const auto &[name, nick] : people)
        ASSERT_TRUE(user(name).join(room, nick)) << nick.toStdString();

    const QString link = QStringLiteral("see www.example.com now");
    for (int round = 1; round <= 2; ++round) {
        for (const auto &[name, nick] : people)
            user(name).say(room, link);
        if (round == 1) {
            ASSERT_TRUE(waitUntil([&] { return botMessagesContaining(warning) == 3; }));
        }
    }
    for (const auto &[name, nick] : people) {
        SCOPED_TRACE(nick.toStdString());
        ChatUser &person = user(name);
        ASSERT_TRUE(waitUntil([&] { return person.removedCode() != 0; }));
        EXPECT_EQ(person.removedCode(), 307);
    }

    ASSERT_TRUE(m_bot.stop());
    EXPECT_EQ(botMessagesContaining(warning), 3);
    int kicks = 0;
    for (const QJsonObject &action : m_bot.actions()) {
        if (action.contains(QLatin1String("account"))) {
            EXPECT_EQ(action.value(QLatin1String("account")).toString(), QStringLiteral("bot"));
        }
        if (action.value(QLatin1String("action")) == QLatin1String("xml"))
            ++kicks;
    }
    EXPECT_EQ(kicks, 3);
    // The three echoes of the warnings, and no occupant, were let through as the bot.
    QFile log(workPath(QStringLiteral("krx_log.txt")));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(log.readAll()).count(QStringLiteral("myself \n")), 3);
}

INSTANTIATE_TEST_SUITE_P(Servers, LiveNicksTest, everyServer(), serverTestName);
