// What an occupant cannot hide from the bot in a live room: a delay stamp or a subject of
// its own beside the body, a link that only the formatted body shows, a large span inside
// a small one. (The room's own history on join: live_guarding_test.)
#include "tests/host/live/live_room_fixture.h"

#include "tests/host/live/event_wait.h"

namespace {

const QString warningPart = QStringLiteral("OSTRZEGAM");

struct ScreenedCase {
    const char *name;
    const char *children; // of the groupchat message an occupant sends
};

} // namespace

class LiveScreeningTest : public LiveServersTest {};

TEST_P(LiveScreeningTest, WhatAnOccupantAddsToAMessageDoesNotHideItFromScreening)
{
    const ScreenedCase cases[] = {
        {"a delay of its own", "<body>see www.example.com</body><delay xmlns=\"urn:xmpp:delay\" "
                               "from=\"anna@localhost\" stamp=\"2020-01-01T00:00:00Z\"/>"},
        {"a legacy delay of its own",
         "<body>see www.example.com</body><x xmlns=\"jabber:x:delay\" from=\"anna@localhost\" "
         "stamp=\"20200101T00:00:00\"/>"},
        {"a delay that claims to be the room's",
         "<body>see www.example.com</body><delay xmlns=\"urn:xmpp:delay\" "
         "from=\"lobby@conference.localhost\" stamp=\"2020-01-01T00:00:00Z\"/>"},
        {"a subject beside the body", "<subject>news</subject><body>see www.example.com</body>"},
        {"a link only in the formatted body",
         "<body>hello</body><html xmlns=\"http://jabber.org/protocol/xhtml-im\"><body "
         "xmlns=\"http://www.w3.org/1999/xhtml\"><p>hello <a "
         "href=\"http://www.example.com\">www.example.com</a></p></body></html>"},
    };
    startBot(linkSettings());
    ChatUser &anna = user(QStringLiteral("anna"));
    ASSERT_TRUE(anna.join(room, QStringLiteral("anna")));
    int warnings = 0;
    for (const ScreenedCase &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // A new nick each time, so that each message is a first offence.
        const QString nick = QStringLiteral("anna") + QString::number(warnings);
        ASSERT_TRUE(anna.changeNick(room, nick));
        anna.sayRaw(room, QString::fromUtf8(testCase.children));
        ++warnings;
        EXPECT_TRUE(waitUntil([&] { return botMessagesContaining(warningPart) >= warnings; }));
        EXPECT_EQ(botMessagesContaining(nick), 1);
    }
}

TEST_P(LiveScreeningTest, ALargeSpanInsideASmallOneIsJudgedByItsSize)
{
    startBot(linkSettings({{QStringLiteral("ban_linki"), false},
                           {QStringLiteral("font_size_set"), true},
                           {QStringLiteral("font_size_min"), 8},
                           {QStringLiteral("font_size_max"), 14}}));
    ChatUser &ola = user(QStringLiteral("ola"));
    ASSERT_TRUE(ola.join(room, QStringLiteral("ola")));
    ola.say(room, QStringLiteral("hi LOUD"),
            QStringLiteral("<p><span style=\"font-size: 10pt\">hi <span style=\"font-size: "
                           "30pt\">LOUD</span></span></p>"));
    EXPECT_TRUE(ola.waitForMessage(room, QStringLiteral("bot"), warningPart));
    EXPECT_EQ(botMessagesContaining(QStringLiteral("ola")), 1);
}

INSTANTIATE_TEST_SUITE_P(Servers, LiveScreeningTest, everyServer(), serverTestName);
