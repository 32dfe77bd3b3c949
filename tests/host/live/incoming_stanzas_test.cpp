/*
 * Feeds XML streams to StanzaNesting, whole or cut into pieces, and compares the bytes it hands
 * on. The stream's opening goes through at once, a stanza only when its last byte has arrived, and
 * tags nested beyond the limit are dropped while their text stays. A nesting keeps its place in
 * the stream between calls, so each case begins with a new one and the opening.
 */
#include "host/live/incoming_stanzas.h"

#include "tests/support/qt_printers.h"

#include <QDomDocument>

#include <gtest/gtest.h>

namespace {

const QByteArray streamOpening =
    "<?xml version='1.0'?><stream:stream xmlns='jabber:client' "
    "xmlns:stream='http://etherx.jabber.org/streams' id='s1' version='1.0'>";

// nested("a", 2, "x") gives <a><a>x</a></a>.
QByteArray nested(const QByteArray &name, int depth, const QByteArray &text)
{
    return QByteArray("<" + name + ">").repeated(depth) + text +
           QByteArray("</" + name + ">").repeated(depth);
}

// Everything handed on when `stream` arrives in pieces of `pieceSize`.
QByteArray inPieces(const QByteArray &stream, int pieceSize, int maxDepth = 256)
{
    // One nesting takes all the pieces, since a tag may begin in one and end in another; the last
    // piece may be shorter.
    StanzaNesting nesting(maxDepth);
    QByteArray out;
    for (int at = 0; at < stream.size(); at += pieceSize)
        out += nesting.take(stream.mid(at, pieceSize));
    return out;
}

TEST(StanzaNesting, ShallowStreamsAreHandedOnUnchangedInAnyPieces)
{
    // Holds what could mislead a scan for tags: > and /> inside a quoted value, the other kind of
    // quote, entities, multi-byte characters, white space between stanzas, and a second opening
    // after <proceed/>. Pieces of one byte cut through all of these.
    const QByteArray stream =
        streamOpening +
        "<stream:features><mechanisms xmlns='urn:ietf:params:xml:ns:xmpp-sasl'>"
        "<mechanism>SCRAM-SHA-1</mechanism></mechanisms></stream:features>"
        "<proceed xmlns='urn:ietf:params:xml:ns:xmpp-tls'/>" +
        streamOpening +
        " \n<r xmlns='urn:xmpp:sm:3'/>"
        "<message from='lobby@conference.localhost/a&apos;b' title=\"1 > 0 /> 2\">"
        "<body>\xc5\xbc\xc3\xb3\xc5\x82w &lt;a&gt; http://x</body></message>"
        "<presence from='x'/></stream:stream>";
    for (const int pieceSize : {1, 2, 3, 7, 64, int(stream.size())})
        EXPECT_EQ(inPieces(stream, pieceSize), stream) << "pieces of " << pieceSize;
}

TEST(StanzaNesting, StanzaIsHandedOnOnlyWhenWhole)
{
    StanzaNesting nesting;
    EXPECT_EQ(nesting.take(streamOpening), streamOpening);
    const QByteArray stanza = "<message type='groupchat'><body>hello</body></message>";
    const QByteArray second = "<presence to='a/b'><x xmlns='m'/></presence>";
    // Every cut inside the first stanza: nothing until its end, then it and what is whole.
    for (int cut = 1; cut < stanza.size(); ++cut) {
        StanzaNesting fresh;
        fresh.take(streamOpening);
        EXPECT_EQ(fresh.take(stanza.left(cut)), QByteArray()) << "cut at " << cut;
        // The five bytes "<pres" of the second stanza arrive with the end of the first and must be
        // held back until the rest comes.
        EXPECT_EQ(fresh.take(stanza.mid(cut) + second.left(5)), stanza) << "cut at " << cut;
        EXPECT_EQ(fresh.take(second.mid(5)), second) << "cut at " << cut;
    }
}

TEST(StanzaNesting, TagsBelowTheLimitAreLeftOutTheirTextKept)
{
    struct Case {
        const char *what;
        QByteArray stanza;
        QByteArray handedOn;
        qint64 unwrapped;
    };
    const Case cases[] = {
        {"at the limit", "<m><a><b>x</b></a></m>", "<m><a><b>x</b></a></m>", 0},
        {"two below", "<m><a><b><c k='v'><d>x</d>y</c></b></a></m>", "<m><a><b>xy</b></a></m>", 2},
        {"empty element below", "<m><a><b><c/>x<c a='/>'/></b></a></m>", "<m><a><b>x</b></a></m>",
         2},
        {"siblings, then back up", "<m><a><b><c>1</c><c>2</c></b>3</a></m>",
         "<m><a><b>12</b>3</a></m>", 2},
    };
    for (const Case &testCase : cases) {
        // With a limit of 3, m, a and b stay. In "two below", c and d are on levels 4 and 5: both
        // tags go, their texts x and y join as "xy", and 2 elements are counted.
        StanzaNesting nesting(3);
        nesting.take(streamOpening);
        EXPECT_EQ(nesting.take(testCase.stanza), testCase.handedOn) << testCase.what;
        EXPECT_EQ(nesting.unwrappedElements(), testCase.unwrapped) << testCase.what;
    }
}

TEST(StanzaNesting, NestingThatFillsAServersStanzaLimitIsReadAsItsText)
{
    // 20000 levels of <span></span> are 260000 bytes, just under 262144.
    const int depth = 20000; // 13 bytes a level: as deep as 256 KiB holds
    const QByteArray stanza = "<message type='groupchat'><body>x</body><html "
                              "xmlns='http://jabber.org/protocol/xhtml-im'><body "
                              "xmlns='http://www.w3.org/1999/xhtml'>" +
                              nested("span", depth, "see http://spam.example") +
                              "</body></html></message>";
    const QByteArray handedOn = inPieces(streamOpening + stanza + "</stream:stream>", 16384);
    QDomDocument document;
    ASSERT_TRUE(document.setContent(handedOn, true));
    // The root is the stream, its first child the message, and the last child of that the html
    // element.
    const QDomElement html = document.documentElement().firstChildElement().lastChildElement();
    EXPECT_EQ(html.text(), QStringLiteral("see http://spam.example"));
    // With 256 levels kept at most, the tags left come to some 3 KB, far below this bound.
    EXPECT_LT(handedOn.size(), 20000);
}

TEST(StanzaNesting, AStreamElementInsideAStanzaIsAnElementLikeAnyOther)
{
    StanzaNesting nesting;
    nesting.take(streamOpening);
    const QByteArray stanza = "<message><stream:stream>x</stream:stream><body>y</body></message>";
    // All but the last > is there, the inner closing stream tag included, and still nothing may
    // come out.
    EXPECT_EQ(nesting.take(stanza.left(stanza.size() - 1)), QByteArray());
    EXPECT_EQ(nesting.take(stanza.right(1)), stanza);
}

TEST(StanzaNesting, EachConnectionStartsAfresh)
{
    StanzaNesting nesting;
    nesting.take(streamOpening + "<message><body>cut off");
    // A new nesting is what the gate makes for a new connection: nothing of the old one.
    nesting = StanzaNesting();
    // Had the unfinished message been remembered, <iq/> would count as part of it and be held
    // back.
    EXPECT_EQ(nesting.take(streamOpening + "<iq/>"), streamOpening + "<iq/>");
}

} // namespace
