// Stanzas nested as deep as the server lets a client send them, in a message, a presence
// and an IQ: the bot reads each in moments and goes on guarding.
#include "tests/host/live/live_room_fixture.h"

#include "tests/host/live/event_wait.h"
#include "tests/host/live/raw_xmpp_user.h"

#include <algorithm>

namespace {

// The default limit of a client's stanza (Prosody's and ejabberd's).
const int stanzaSizeLimit = 256 * 1024;
// ejabberd 23.01 as a whole ends (its Erlang VM exits) when a client sends a stanza
// nested 4,000 deep, far below what the size limit lets through: on ejabberd the test
// stays below that.
const int ejabberdSurvivedDepth = 2500;
const QString warningPart = QStringLiteral("OSTRZEGAM");

// `opening` + elements nested as deep as the limit allows (and no deeper than
// `maxDepth`, unless 0) around `text` + `closing`.
QByteArray deepestStanza(const QByteArray &opening, const QByteArray &text,
                         const QByteArray &closing, int maxDepth)
{
    const int perLevel = int(sizeof("<a></a>")) - 1;
    int depth = (stanzaSizeLimit - 256 - opening.size() - text.size() - closing.size()) / perLevel;
    if (maxDepth > 0)
        depth = std::min(depth, maxDepth);
    return opening + QByteArray("<a>").repeated(depth) + text + QByteArray("</a>").repeated(depth) +
           closing;
}

QByteArray roomMessage(const QString &room, const QByteArray &text)
{
    return "<message to='" + room.toUtf8() + "' type='groupchat'><body>" + text +
           "</body></message>";
}

} // namespace

class LiveNestingTest : public LiveServersTest {};

TEST_P(LiveNestingTest, NestingAsDeepAsTheServerAllowsNeitherStopsNorBlindsTheBot)
{
    const int maxDepth = onEjabberd() ? ejabberdSurvivedDepth : 0;
    startBot(linkSettings());
    RawXmppUser eve(QStringLiteral("eve"), passwordOf(QStringLiteral("eve")), m_server.port());
    ASSERT_TRUE(eve.joinRoom(room, QStringLiteral("eve"))) << eve.errorText().toStdString();

    // A link that only the formatted body shows, at the bottom of the nesting.
    const QByteArray message =
        deepestStanza("<message to='" + room.toUtf8() +
                          "' type='groupchat'><body>hello</body><html "
                          "xmlns='http://jabber.org/protocol/xhtml-im'><body "
                          "xmlns='http://www.w3.org/1999/xhtml'>",
                      "see www.example.com", "</body></html></message>", maxDepth);
    ASSERT_LE(message.size(), stanzaSizeLimit);
    eve.send(message);
    EXPECT_TRUE(waitUntil([&] { return botMessagesContaining(warningPart) == 1; }))
        << m_bot.errText().toStdString();

    eve.send(deepestStanza("<presence to='" + room.toUtf8() +
                               "/eve'><status>deep</status><x xmlns='urn:example:deep'>",
                           "x", "</x></presence>", maxDepth));
    eve.send(roomMessage(room, "again www.example.com"));
    EXPECT_TRUE(waitUntil([&] { return botKicks(QStringLiteral("eve")) == 1; }))
        << m_bot.errText().toStdString();

    RawXmppUser ola(QStringLiteral("ola"), passwordOf(QStringLiteral("ola")), m_server.port());
    ASSERT_TRUE(ola.joinRoom(room, QStringLiteral("ola"))) << ola.errorText().toStdString();
    ola.send(deepestStanza("<iq type='get' id='deep1' to='bot@localhost/kestrix'><query "
                           "xmlns='urn:example:deep'>",
                           "x", "</query></iq>", maxDepth));
    ola.send(roomMessage(room, "see www.example.com"));
    EXPECT_TRUE(waitUntil([&] { return botMessagesContaining(warningPart) == 2; }))
        << m_bot.errText().toStdString();
    EXPECT_TRUE(ola.isConnected());
}

INSTANTIATE_TEST_SUITE_P(Servers, LiveNestingTest, everyServer(), serverTestName);
