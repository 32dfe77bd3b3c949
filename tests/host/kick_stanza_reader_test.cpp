// The kick stanza reader: the plug-in's exact shape is a kick with its values unescaped;
// anything else is refused with a reason, and one reader serves any number of stanzas.

#include "tests/support/qt_printers.h"

#include "host/kick_stanza_reader.h"

#include <gtest/gtest.h>

namespace {

// Stanzas go as strings to KickStanzaReader::read, which either fills a KickStanza and returns
// true or returns false with the reason in words. The first test covers what a good stanza yields
// once entities and character references are resolved. The second sends a table of near misses
// through a single reader and follows each with a good stanza, so that state left by a failed read
// would show at once. The accepted shape is strict: three nested elements, fixed attributes in a
// fixed order, and nothing between or after them.
TEST(KickStanzaReaderTest, ReadsTheValuesAsAnXmlParserDoes)
{
    KickStanzaReader reader;
    KickStanza kick;
    QString error;
    ASSERT_TRUE(reader.read(
        R"(<p to="lob&quot;by"><x><i rs="a &amp; &lt;b&gt;&#9;&#10;" ex="300" i="o&apos;la&#x141;" a="4"/></x></p>)",
        &kick, &error))
        << error.toStdString();
    EXPECT_EQ(kick.room, "lob\"by");
    // The tab and line feed survive because they are written as character references. Typed
    // directly into an attribute, an XML parser would turn them into spaces.
    EXPECT_EQ(kick.reason, "a & <b>\t\n");
    EXPECT_EQ(kick.seconds, "300");
    EXPECT_EQ(kick.nick, QString::fromUtf8("o'laŁ"));

    // The two halves form U+1F600, a valid character that has to pass, whereas the lone half in
    // the next test is refused.
    const QString pair = QString("a") + QChar(0xd83d) + QChar(0xde00);
    // The error argument is left out here, as callers may do. The empty rs also shows that a kick
    // without a reason is still a kick.
    ASSERT_TRUE(
        reader.read(R"(<p to="r"><x><i rs="" ex="0" i=")" + pair + R"(" a="4"/></x></p>)", &kick));
    EXPECT_EQ(kick.nick, pair);
    EXPECT_EQ(kick.reason, "");
}

TEST(KickStanzaReaderTest, AnythingButTheExactShapeIsRefusedWithItsReason)
{
    // Each error is compared word for word, including the parser's message in parentheses, so a
    // change of wording has to be made here too. Attribute errors list the names found in their
    // order, which tells a missing attribute from a misplaced one: "not rs, i, a" lacks ex, while
    // "not ex, rs, i, a" has them all. Shape errors name what was expected at the point where
    // reading stopped.
    static const struct {
        const char *name;
        QString xml;
        const char *error;
    } cases[] = {
        {"no ban time", R"(<p to="r"><x><i rs="why" i="ola" a="4"/></x></p>)",
         "<i> must carry the attributes rs, ex, i, a in this order, not rs, i, a"},
        {"no action", R"(<p to="r"><x><i rs="why" ex="60" i="ola"/></x></p>)",
         "<i> must carry the attributes rs, ex, i, a in this order, not rs, ex, i"},
        {"attributes out of order", R"(<p to="r"><x><i ex="60" rs="why" i="ola" a="4"/></x></p>)",
         "<i> must carry the attributes rs, ex, i, a in this order, not ex, rs, i, a"},
        {"an attribute more", R"(<p to="r"><x><i rs="why" ex="60" i="ola" a="4" b="1"/></x></p>)",
         "<i> must carry the attributes rs, ex, i, a in this order, not rs, ex, i, a, b"},
        {"another action", R"(<p to="r"><x><i rs="why" ex="60" i="ola" a="5"/></x></p>)",
         R"(attribute a of <i> must be "4", not "5")"},
        {"no room", R"(<p><x><i rs="why" ex="60" i="ola" a="4"/></x></p>)",
         "<p> must carry only the attribute to, not none"},
        {"attributes on x", R"(<p to="r"><x y="1"><i rs="w" ex="6" i="o" a="4"/></x></p>)",
         "<x> must carry no attributes, not y"},
        {"a namespace",
         R"(<p xmlns="jabber:client" to="r"><x><i rs="w" ex="6" i="o" a="4"/></x></p>)",
         "<p> must carry only the attribute to, not xmlns, to"},
        {"a prefixed element",
         R"(<q:p xmlns:q="u" to="r"><x><i rs="w" ex="6" i="o" a="4"/></x></q:p>)",
         "expected <p>, found <q:p>"},
        {"a prefixed attribute",
         R"(<p q:to="r" xmlns:q="u"><x><i rs="w" ex="6" i="o" a="4"/></x></p>)",
         "<p> must carry only the attribute to, not q:to, xmlns:q"},
        {"another root", R"(<q to="r"><x><i rs="w" ex="6" i="o" a="4"/></x></q>)",
         "expected <p>, found <q>"},
        {"white space between the elements",
         "<p to=\"r\">\n  <x><i rs=\"w\" ex=\"6\" i=\"o\" a=\"4\"/></x></p>",
         "expected <x>, found white space"},
        {"white space after it", "<p to=\"r\"><x><i rs=\"w\" ex=\"6\" i=\"o\" a=\"4\"/></x></p>\n",
         "expected the end, found white space"},
        {"a second item",
         R"(<p to="r"><x><i rs="a" ex="6" i="o" a="4"/><i rs="b" ex="6" i="p" a="4"/></x></p>)",
         "expected </x>, found <i>"},
        {"text inside", R"(<p to="r"><x>hi<i rs="w" ex="6" i="o" a="4"/></x></p>)",
         "expected <i>, found text"},
        {"content in the item", R"(<p to="r"><x><i rs="w" ex="6" i="o" a="4">hi</i></x></p>)",
         "expected </i>, found text"},
        {"a comment after it", R"(<p to="r"><x><i rs="w" ex="6" i="o" a="4"/></x></p><!--c-->)",
         "expected the end, found a comment"},
        {"an XML declaration",
         R"(<?xml version="1.0"?><p to="r"><x><i rs="w" ex="6" i="o" a="4"/></x></p>)",
         "expected <p>, found an XML declaration"},
        {"a second root", R"(<p to="r"><x><i rs="w" ex="6" i="o" a="4"/></x></p><p/>)",
         "expected the end, found XML that is not well formed (Extra content at end of "
         "document.)"},
        {"cut short", R"(<p to="r"><x><i rs="w" ex="6" i="o" a="4"/></x>)",
         "expected </p>, found XML that is not well formed (Premature end of document.)"},
        {"not well formed", R"(<p to="r"><x><i rs="w" ex="6" i="o" a="4"></x></p>)",
         "expected </i>, found XML that is not well formed (Opening and ending tag mismatch.)"},
        {"a control character",
         QString(R"(<p to="r"><x><i rs="w" ex="6" i=")") + QChar(1) + R"(" a="4"/></x></p>)",
         "expected <i>, found XML that is not well formed (Unexpected ''.)"},
        {"a lone surrogate",
         QString(R"(<p to="r"><x><i rs="w" ex="6" i=")") + QChar(0xd800) + R"(" a="4"/></x></p>)",
         "a lone surrogate is no XML character"},
        {"empty", "",
         "expected <p>, found XML that is not well formed (Premature end of "
         "document.)"},
    };
    // One reader for all cases, as the output keeps it: no case may leave it astray.
    KickStanzaReader reader;
    // It has the same shape as the cases and nothing unusual in its values, so if it fails after a
    // case, the reader's state is to blame and not the stanza.
    const QString good = R"(<p to="r"><x><i rs="w" ex="6" i="o" a="4"/></x></p>)";
    for (const auto &c : cases) {
        // The stanza is created anew for each case because the good read at the end of the loop
        // overwrites it.
        KickStanza kick;
        // The mark must still be there after a refusal: a failed read may not leave half a kick in
        // the caller's stanza, even when it fails after the attributes of <i>, as with the case
        // cut short.
        kick.nick = "untouched";
        QString error;
        EXPECT_FALSE(reader.read(c.xml, &kick, &error)) << c.name;
        EXPECT_EQ(error, c.error) << c.name;
        EXPECT_EQ(kick.nick, "untouched") << c.name;
        // Read again without an error pointer, the same XML must be refused just the same and
        // nothing may be written through the null pointer.
        EXPECT_FALSE(reader.read(c.xml, &kick)) << c.name << ", with no error asked for";
        // By now the reader has failed twice in a row, so this read proves that it starts afresh
        // and does not go on from the broken input.
        EXPECT_TRUE(reader.read(good, &kick)) << "after " << c.name;
    }
}

} // namespace
