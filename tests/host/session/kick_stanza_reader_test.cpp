// The kick stanza reader: the plug-in's exact shape is a kick with its values unescaped;
// anything else is refused with a reason, and one reader serves any number of stanzas.

#include "tests/support/qt_printers.h"

#include "host/session/kick_stanza_reader.h"

#include "vesk_host.h"
#include "vesk_xml.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// References are resolved, not copied: "&#x141;" becomes one letter, and a tab and a line feed
// written as "&#9;" and "&#10;" stay what they are, where a literal tab in an attribute would be
// normalised to a space. The ban time stays text and is not turned into a number.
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
    EXPECT_EQ(kick.reason, "a & <b>\t\n");
    EXPECT_EQ(kick.seconds, "300");
    EXPECT_EQ(kick.nick, QString::fromUtf8("o'laŁ"));

    // One character beyond the basic plane, held as two UTF-16 units. The reader must keep the
    // pair whole, though a half on its own is refused.
    const QString pair = QString("a") + QChar(0xd83d) + QChar(0xde00);
    ASSERT_TRUE(
        reader.read(R"(<p to="r"><x><i rs="" ex="0" i=")" + pair + R"(" a="4"/></x></p>)", &kick));
    EXPECT_EQ(kick.nick, pair);
    // An empty reason is a value like any other; it is a missing rs attribute that makes the
    // stanza wrong.
    EXPECT_EQ(kick.reason, "");
}

TEST(KickStanzaReaderTest, AnythingButTheExactShapeIsRefusedWithItsReason)
{
    static const struct {
        const char *name;
        // A QString and not a plain literal, since one case needs a lone surrogate, which UTF-8
        // cannot express.
        QString xml;
        // Compared word for word. For wrong attributes the message lists the names in the order
        // found, so "no ban time" ends in "not rs, i, a", and an element without attributes gives
        // "none".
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
    const QString good = R"(<p to="r"><x><i rs="w" ex="6" i="o" a="4"/></x></p>)";
    for (const auto &c : cases) {
        KickStanza kick;
        // A marker that no case has as its nick; it shows that a refused stanza leaves the
        // caller's values alone.
        kick.nick = "untouched";
        QString error;
        EXPECT_FALSE(reader.read(c.xml, &kick, &error)) << c.name;
        EXPECT_EQ(error, c.error) << c.name;
        EXPECT_EQ(kick.nick, "untouched") << c.name;
        // The error pointer may be left out, and the answer must not depend on it.
        EXPECT_FALSE(reader.read(c.xml, &kick)) << c.name << ", with no error asked for";
        // What a refusal leaves in the reader, such as a parse that stopped inside the stanza of
        // "cut short", must not reach the next stanza.
        EXPECT_TRUE(reader.read(good, &kick)) << "after " << c.name;
    }
}

// The quick reading of the plug-in's plain kicks must give what the parser gives: whatever
// it takes is well formed and the parser reads the same values from it, and the reader's
// answers with and without it agree on every input. The plug-in's own check of the same
// stanzas, VeskXmlNode::setContent, must answer as the parser does too.
void expectQuickAnswerAsParsed(const QString &xml, const std::string &what)
{
    KickStanzaReader reader;
    KickStanza quick;
    KickStanza parsed;
    // The parser's answers are the measure for all that follows: this one for the values, the next
    // one for the form. They can differ, as for "<q/>", which is well formed but no kick.
    const bool parsedAsKick = reader.readParsed(xml, &parsed);
    const bool wellFormed = VeskHostXml::isOneWellFormedElement(xml);
    // A refusal here is no failure, since the quick reading may leave a stanza to the parser. Just
    // what it takes is checked, so this direction alone would also pass if it took nothing.
    if (reader.readPlain(xml, &quick)) {
        // A failed ASSERT leaves this helper but not the test that called it, so the loops below
        // go on with their next input.
        ASSERT_TRUE(wellFormed) << what;
        ASSERT_TRUE(parsedAsKick) << what;
        EXPECT_EQ(quick.room, parsed.room) << what;
        EXPECT_EQ(quick.reason, parsed.reason) << what;
        EXPECT_EQ(quick.seconds, parsed.seconds) << what;
        EXPECT_EQ(quick.nick, parsed.nick) << what;
    }
    KickStanza kick;
    ASSERT_EQ(reader.read(xml, &kick), parsedAsKick) << what;
    // The values are compared for a kick alone, because a refused stanza does not fill them in.
    if (parsedAsKick) {
        EXPECT_EQ(kick.room, parsed.room) << what;
        EXPECT_EQ(kick.reason, parsed.reason) << what;
        EXPECT_EQ(kick.seconds, parsed.seconds) << what;
        EXPECT_EQ(kick.nick, parsed.nick) << what;
    }
    VeskXmlNode node("", "", nullptr);
    // Compared with wellFormed and not with parsedAsKick: a well-formed stanza that is no kick
    // must still be accepted here.
    ASSERT_EQ(node.setContent(xml), wellFormed) << what;
}

// Puts the values in as they are, without escaping, so that callers can also build broken markup:
// a quote in a value ends its attribute early. With "r", "w", "6" and "o" it gives the good kick
// of the test above.
QString kickOf(const QString &room, const QString &reason, const QString &seconds,
               const QString &nick)
{
    return QStringLiteral("<p to=\"") + room + QStringLiteral("\"><x><i rs=\"") + reason +
           QStringLiteral("\" ex=\"") + seconds + QStringLiteral("\" i=\"") + nick +
           QStringLiteral("\" a=\"4\"/></x></p>");
}

std::string printable(const QString &xml)
{
    std::string shown;
    for (const QChar c : xml) {
        if (c.unicode() >= 0x20 && c.unicode() < 0x7f)
            shown += char(c.unicode());
        else
            shown += "\\u" + QString::number(c.unicode(), 16).rightJustified(4, '0').toStdString();
    }
    return shown;
}

TEST(KickStanzaReaderTest, TheQuickReadingOfPlainKicksAnswersAsTheParser)
{
    // Every unit of the basic plane in a value: those the quick reading takes, in runs
    // of 64 neighbours (a run it takes is one the parser must take whole).
    for (int first = 0; first < 0x10000; first += 64) {
        QString run;
        // The counter is an int because a 16-bit one would wrap to 0 after 0xffff and the last run
        // would not end. The cast to ushort is made where the unit is used.
        for (int unit = first; unit < first + 64; ++unit) {
            // The unit stands alone in the reason, between plain values, so the answer depends on
            // this one unit.
            const QString one = kickOf("r", QString(QChar(ushort(unit))), "0", "o");
            KickStanza ignored;
            if (KickStanzaReader().readPlain(one, &ignored))
                run += QChar(ushort(unit));
            else
                expectQuickAnswerAsParsed(one, printable(one));
        }
        // The run fills all four values, so the units are tried in each attribute and beside each
        // other. It is empty when none of the 64 was taken, which compares a kick with four empty
        // values.
        expectQuickAnswerAsParsed(kickOf(run, run, run, run), "run from " + std::to_string(first));
    }

    // Values made of the pieces that matter, and stanzas with one unit changed anywhere.
    static const char *const pieces[] = {
        "a",      " ",      "ola",   "&amp;", "&lt;",   "&gt;", "&quot;", "&#9;", "&#10;", "&#13;",
        "&apos;", "&#x41;", "&#65;", "&#1;",  "&nbsp;", "&",    "&amp",   "&#;",  "<",     ">",
        "\"",     "'",      "\t",    "\n",    "\r",     "]]>",  "=",      "/",    "4"};
    // Units at the edges of what XML allows: controls, both halves of a surrogate pair with the
    // neighbours 0xd7ff and 0xe000, and 0xfffd, the last allowed one, before the forbidden 0xfffe
    // and 0xffff.
    const QChar units[] = {QChar(0),      QChar(1),      QChar(0x1f),   QChar(0x7f),
                           QChar(0x85),   QChar(0xa0),   QChar(0x141),  QChar(0xd7ff),
                           QChar(0xd800), QChar(0xdc00), QChar(0xe000), QChar(0xfeff),
                           QChar(0xfffd), QChar(0xfffe), QChar(0xffff)};
    // The fixed seed makes a failure come back on the next run of the same build. Another compiler
    // may evaluate the four arguments of kickOf() in another order and so spread the values
    // differently.
    std::mt19937 random(20261222);
    // Joins up to four parts, about one in four of them a single unit and the others a piece.
    // Parts can combine: 0xd800 followed by 0xdc00 is a valid pair, though each alone is not.
    const auto randomValue = [&] {
        QString value;
        const int count = int(random() % 5);
        for (int i = 0; i < count; ++i) {
            if (random() % 4 == 0)
                value += units[random() % (sizeof units / sizeof units[0])];
            else
                value += QLatin1String(pieces[random() % (sizeof pieces / sizeof pieces[0])]);
        }
        return value;
    };
    for (int round = 0; round < 3000; ++round) {
        QString xml = kickOf(randomValue(), randomValue(), randomValue(), randomValue());
        expectQuickAnswerAsParsed(xml, printable(xml));
        // Ranges from 0 to the size itself, so an insertion can also land behind the last unit. A
        // removal at that position changes nothing.
        const int at = int(random() % uint(xml.size() + 1));
        switch (random() % 3) {
        case 0:
            xml.insert(at, units[random() % (sizeof units / sizeof units[0])]);
            break;
        case 1:
            xml.remove(at, 1);
            break;
        default:
            xml.insert(at, QLatin1String(pieces[random() % (sizeof pieces / sizeof pieces[0])]));
            break;
        }
        expectQuickAnswerAsParsed(xml, printable(xml));
        // White space before the root is legal XML but not part of the exact shape, so this input
        // can be well formed and still no kick.
        expectQuickAnswerAsParsed(QLatin1Char(' ') + xml, printable(xml) + ", a blank before");
        // The change was made at this position and not before it, so the cut gives the first units
        // of the unchanged stanza: nothing for 0, the whole stanza when the position was its end.
        expectQuickAnswerAsParsed(xml.left(at), printable(xml.left(at)) + ", cut short");
    }
}

} // namespace
