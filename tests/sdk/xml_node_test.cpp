// The XML node's check of its content: one well-formed element, as a full parser reads
// it. The quick reading that answers first may only ever agree with the parser.

#include "tests/support/qt_printers.h"
#include "vesk_host.h"

#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

// Three ways of judging a string are held against each other: the full parser, the quick reading,
// and what a node does when the string is set as its content. A fixed table pins the answers by
// hand, and the later tests take the parser's answer as the measure. Sweeps put single units and
// character references into set places, and DocumentMaker supplies random documents, both as made
// and after one random change. Since a quick reading that refused everything would pass the
// agreement checks, some tests also demand that it takes plain documents. Text in failure messages
// goes through printable.
std::string printable(const QString &xml)
{
    std::string shown;
    for (const QChar c : xml) {
        // Only printable ASCII passes as it is. A backslash is in that range and is not doubled,
        // so the output is for reading and cannot always be turned back.
        if (c.unicode() >= 0x20 && c.unicode() < 0x7f)
            shown += char(c.unicode());
        else
            shown += "\\u" + QString::number(c.unicode(), 16).rightJustified(4, '0').toStdString();
    }
    return shown;
}

// What the parser says of `xml` is what setContent says, and the quick reading takes
// nothing the parser refuses.
void expectAnswerOfTheParser(const QString &xml, const std::string &what)
{
    const bool wellFormed = VeskHostXml::isOneWellFormedElement(xml);
    // The check runs one way: a document the quick reading does not take is no failure, whatever
    // the parser says of it.
    if (VeskHostXml::isPlainlyOneWellFormedElement(xml)) {
        // A fatal assertion leaves only this helper. A caller's loop goes on with its next
        // document, so one run can report several failures.
        ASSERT_TRUE(wellFormed) << "taken quickly, refused by the parser: " << what;
    }
    // A new node for each document means that refused content must read back as empty, with
    // nothing left over from an earlier document.
    VeskXmlNode node("", "", nullptr);
    ASSERT_EQ(node.setContent(xml), wellFormed) << what;
    ASSERT_EQ(VeskHostXml::content(node), wellFormed ? xml : QString()) << what;
}

// The expected answers are written out here, so this is the test that notices when the parser's
// own verdict shifts; the comparing tests would follow it.
TEST(VeskXmlNodeTest, AcceptsExactlyOneWellFormedElement)
{
    static const struct {
        const char *name;
        // Rows with a lone surrogate or a control character join a QChar to the text, since a lone
        // surrogate has no valid UTF-8 form to write in a literal. The row with overflowing digits
        // is chosen with care: 0x100000000041 cut to 32 bits is 0x41, a plain 'A', so a reader
        // that let its sum wrap would accept it.
        QString xml;
        bool accepted;
    } cases[] = {
        {"kick stanza", R"(<p to="lobby"><x><i rs="r" ex="0" i="ola" a="4"/></x></p>)", true},
        {"white space around", " \n\t<p/>\r\n ", true},
        {"entities and character references", R"(<p a="&amp;&lt;&gt;&quot;&#9;&#10;"/>)", true},
        {"comment inside", "<p><!-- note --></p>", true},
        {"processing instruction inside", "<p><?note x?></p>", true},
        {"text inside", "<p>x</p>", true},
        {"empty text", "", false},
        {"white space only", "  \n", false},
        {"plain text", "kick ola", false},
        {"two elements", "<p/><p/>", false},
        {"text after the element", "<p/>x", false},
        {"text before the element", "x<p/>", false},
        {"unclosed element", "<p>", false},
        {"mismatched end", "<p></q>", false},
        {"unescaped ampersand", R"(<p a="&"/>)", false},
        {"unescaped less-than in a value", R"(<p a="<"/>)", false},
        {"unquoted attribute", "<p a=1/>", false},
        {"undeclared entity", R"(<p a="&nbsp;"/>)", false},
        {"duplicate attribute", R"(<p a="1" a="2"/>)", false},
        {"XML declaration", R"(<?xml version="1.0"?><p/>)", false},
        {"comment before the element", "<!-- c --><p/>", false},
        {"comment after the element", "<p/><!-- c -->", false},
        {"processing instruction before the element", "<?note x?><p/>", false},
        {"processing instruction after the element", "<p/><?note x?>", false},
        {"control character", QString("<p a=\"") + QChar(1) + "\"/>", false},
        {"control character reference", R"(<p a="&#1;"/>)", false},
        {"lone high surrogate", QString("<p a=\"") + QChar(0xd800) + "\"/>", false},
        {"lone low surrogate", QString("<p a=\"") + QChar(0xdc00) + "\"/>", false},
        {"surrogates in the wrong order",
         QString("<p a=\"") + QChar(0xdc00) + QChar(0xd800) + "\"/>", false},
        {"high surrogate at the end", QString("<p/>") + QChar(0xd800), false},
        {"surrogate pair", QString("<p a=\"") + QChar(0xd83d) + QChar(0xde00) + "\"/>", true},
        {"noncharacter U+FFFE", QString("<p a=\"") + QChar(0xfffe) + "\"/>", false},
        {"noncharacter U+FFFF", QString("<p a=\"") + QChar(0xffff) + "\"/>", false},
        {"replacement character U+FFFD", QString("<p a=\"") + QChar(0xfffd) + "\"/>", true},
        {"U+FFFD in text", QString("<p>") + QChar(0xfffd) + "</p>", true},
        {"control character in text", QString("<p>") + QChar(0x1f) + "</p>", false},
        {"tab, line feed and carriage return", "<p a=\"\t\n\r\"/>", true},
        {"single quotes holding a double one", R"(<p a='"' b="'"/>)", true},
        {"white space around the equals sign and the end", "<p a \n= \"1\"\t/>", true},
        {"white space in the end tag after the name", "<p></p \n>", true},
        {"white space in the end tag before the name", "<p></ p>", false},
        {"white space between slash and bracket", "<p/ >", false},
        {"no white space between attributes", R"(<p a="1"b="2"/>)", false},
        {"a second attribute named as the first", R"(<p a="1" b="2" a="3"/>)", false},
        {"the same attribute on two elements", R"(<p a="1"><q a="2"/></p>)", true},
        {"names with digits, dots, hyphens, underscores", R"(<_a.b-1 c.d-e_2="1"/>)", true},
        {"name starting with a digit", "<1p/>", false},
        {"name starting with a hyphen", R"(<p -a="1"/>)", false},
        {"crossed elements", "<p><q></p></q>", false},
        {"nested elements and text", "<p>a<q>b<r/>c</q>d</p>", true},
        {"greater-than in text and in a value", R"(<p a=">">a>b</p>)", true},
        {"CDATA end in text", "<p>]]></p>", false},
        {"CDATA end in a value", R"(<p a="]]>"/>)", true},
        {"a lone bracket in text", "<p>]</p>", true},
        {"CDATA section", "<p><![CDATA[<&>]]></p>", true},
        {"character reference past the last character", "<p>&#x110000;</p>", false},
        {"the last character by reference", "<p>&#x10FFFF;</p>", true},
        {"a surrogate by reference", "<p>&#xD800;</p>", false},
        {"U+FFFE by reference", "<p>&#xFFFE;</p>", false},
        {"decimal reference with leading zeros", "<p>&#0065;</p>", true},
        {"hexadecimal reference with a capital X", "<p>&#X41;</p>", false},
        {"reference without its semicolon", "<p>&#x41</p>", false},
        {"reference without digits", "<p>&#x;</p>", false},
        {"a very long reference", "<p>&#x0000000000000000041;</p>", true},
        {"a reference whose digits overflow", "<p>&#x100000000041;</p>", false},
        {"apostrophe entity", "<p>&apos;</p>", true},
        {"declared default namespace", R"(<p xmlns="jabber:client"/>)", true},
        {"default namespace bound to the xml one",
         R"(<p xmlns="http://www.w3.org/XML/1998/namespace"/>)", false},
        {"declared prefix", R"(<q:p xmlns:q="u"/>)", true},
        {"undeclared prefix", "<q:p/>", false},
        {"byte order mark before the element", QString(QChar(0xfeff)) + "<p/>", true},
        {"no-break space around the element", QString(QChar(0xa0)) + "<p/>", false},
    };
    // The checks in this loop are not fatal, so one run names every row that fails.
    for (const auto &c : cases) {
        VeskXmlNode node("", "", nullptr);
        EXPECT_EQ(node.setContent(c.xml), c.accepted) << c.name;
        EXPECT_EQ(VeskHostXml::content(node), c.accepted ? c.xml : QString()) << c.name;
        EXPECT_EQ(VeskHostXml::isOneWellFormedElement(c.xml), c.accepted) << c.name;
        // An accepted row that the quick reading leaves to the parser passes as well; only taking
        // a refused row is an error.
        if (VeskHostXml::isPlainlyOneWellFormedElement(c.xml)) {
            EXPECT_TRUE(c.accepted) << c.name << ", taken by the quick reading";
        }
    }
}

TEST(VeskXmlNodeTest, RefusedContentLeavesTheNodeUnchanged)
{
    VeskXmlNode node("", "", nullptr);
    // Fatal, because the last comparison means nothing unless the node holds content before the
    // refusal.
    ASSERT_TRUE(node.setContent("<p/>"));
    EXPECT_FALSE(node.setContent("<p>"));
    EXPECT_EQ(VeskHostXml::content(node), "<p/>");
}

// The stanzas plug-ins build are read without the parser: a kick, an element with
// attributes in either quote, references and nested text.
TEST(VeskXmlNodeTest, PlainStanzasAreReadQuickly)
{
    // The third stanza has white space around the element and writes one character both ways:
    // hexadecimal 141 is decimal 321.
    static const char *const stanzas[] = {
        R"(<p to="lobby"><x><i rs="a &amp; &lt;b&gt;&#9;&#10;&#13;&quot;" ex="300" i="ola" a="4"/></x></p>)",
        R"(<message to='room@example' type="groupchat"><body>hi &amp; bye</body></message>)",
        " <iq id=\"1\" type='set'>\n  <query a=\"&#x141;&#321;\"/>\n</iq>\n",
    };
    for (const char *stanza : stanzas)
        EXPECT_TRUE(VeskHostXml::isPlainlyOneWellFormedElement(QString::fromUtf8(stanza)))
            << stanza;
}

// Every unit of the basic plane in every place of a document: whatever the quick reading
// takes, the parser must take. In character data, where each character stands for
// itself, the units taken are checked in runs of 64 neighbours, a run the parser must
// accept whole; elsewhere each unit taken is a document of its own.
TEST(VeskXmlNodeTest, EveryUnitIsTakenQuicklyOnlyWhereTheParserTakesIt)
{
    static const struct {
        const char *place;
        // The document tried is before, the unit and after joined. For the place "a name", the
        // unit 'a' gives <pa/>.
        const char *before;
        const char *after;
        // True where units can be put side by side without changing what each one means. In a name
        // or between attributes, a neighbour could change the reading, so those places are not
        // checked in runs.
        bool characterData;
        char taken; // a unit the quick reading takes there, so that the place is tried
    } places[] = {
        {"a value in double quotes", "<p a=\"", "\"/>", true, 'a'},
        {"a value in single quotes", "<p a='", "'/>", true, 'a'},
        {"text", "<p>", "</p>", true, 'a'},
        {"text between elements", "<p><q/>", "<q/></p>", true, 'a'},
        {"a name", "<p", "/>", false, 'a'},
        {"the start of a name", "<", "p/>", false, 'a'},
        {"between attributes", "<p a=\"1\"", "b=\"2\"/>", false, ' '},
        {"around the equals sign", "<p a", "=\"1\"/>", false, ' '},
        {"an end tag", "<p></p", ">", false, ' '},
        {"after the end", "<p/>", "", false, ' '},
        {"before the start", "", "<p/>", false, ' '},
    };
    for (const auto &place : places) {
        const QString before = QString::fromLatin1(place.before);
        const QString after = QString::fromLatin1(place.after);
        QString run;
        // The counter must be wider than 16 bits, as a ushort would wrap from 0xffff to 0 and the
        // loop would not end.
        for (int unit = 0; unit < 0x10000; ++unit) {
            const QString xml = before + QChar(ushort(unit)) + after;
            if (VeskHostXml::isPlainlyOneWellFormedElement(xml)) {
                if (place.characterData) {
                    // Units join the run in rising order and once each, so the run cannot form
                    // "]]>", which the parser refuses in text though it takes each of those units
                    // alone.
                    run += QChar(ushort(unit));
                } else {
                    ASSERT_TRUE(VeskHostXml::isOneWellFormedElement(xml))
                        << place.place << ": " << printable(xml);
                }
            }
            // Runs end at units 63, 127 and so on up to 0xffff, so none is left unchecked after
            // the loop. An end also falls on 0xdbff, the last high surrogate: a high and a low
            // half taken by mistake land in different runs and cannot pass as a pair.
            if (unit % 64 == 63 && !run.isEmpty()) {
                const QString runDocument = before + run + after;
                ASSERT_TRUE(VeskHostXml::isOneWellFormedElement(runDocument))
                    << place.place << ": " << printable(runDocument);
                run.clear();
            }
        }
        // Without this, a place where the quick reading took nothing would pass with no unit ever
        // compared.
        EXPECT_TRUE(
            VeskHostXml::isPlainlyOneWellFormedElement(before + QLatin1Char(place.taken) + after))
            << place.place;
    }
}

// Character references to every character of the basic plane and to the edges beyond
// it, in decimal and hexadecimal, in a value and in text.
TEST(VeskXmlNodeTest, EveryCharacterReferenceIsTakenQuicklyOnlyWhereTheParserTakesIt)
{
    std::vector<uint> codes;
    for (uint code = 0; code < 0x10000; ++code)
        codes.push_back(code);
    // These are the first character past the basic plane, one within the range, the last two
    // planes' edges, the first code past the last character, and one far past it.
    for (const uint code : {0x10000u, 0x1f600u, 0xfffffu, 0x10ffffu, 0x110000u, 0xffffffu})
        codes.push_back(code);
    static const struct {
        const char *before;
        const char *after;
    } places[] = {{"<p a=\"", "\"/>"}, {"<p>", "</p>"}};
    for (const auto &place : places) {
        // Each code is written in both bases, so 65 becomes &#65; and then &#x41;.
        for (const int base : {10, 16}) {
            const QString prefix = base == 16 ? QStringLiteral("&#x") : QStringLiteral("&#");
            QString run;
            for (size_t index = 0; index < codes.size(); ++index) {
                const QString reference =
                    prefix + QString::number(codes[index], base) + QLatin1Char(';');
                const QString one =
                    QLatin1String(place.before) + reference + QLatin1String(place.after);
                // References taken quickly wait for a shared parse, which spares a parse for each.
                // The others are checked at once, one document each, where the parser may accept
                // or refuse them.
                if (VeskHostXml::isPlainlyOneWellFormedElement(one))
                    run += reference;
                else
                    expectAnswerOfTheParser(one, printable(one));
                // The basic plane fills exactly 256 runs of 256. The six codes after it make a
                // short last run, which the second condition brings to its check.
                if (index % 256 == 255 || index + 1 == codes.size()) {
                    // An empty run needs no special case: it leaves <p a=""/> or <p></p>, and the
                    // parser accepts both.
                    const QString runDocument =
                        QLatin1String(place.before) + run + QLatin1String(place.after);
                    // The message shows only the first 200 units, since a run can hold 256
                    // references.
                    ASSERT_TRUE(VeskHostXml::isOneWellFormedElement(runDocument))
                        << printable(runDocument.left(200));
                    run.clear();
                }
            }
        }
    }
}

// Builds random small documents: from every kind of piece, with mistakes among them, or
// only from what the quick reading is meant to take.
class DocumentMaker {
public:
    // All choices come from this one generator, so the same seed in the same build gives the same
    // documents again. Adding or removing a draw anywhere changes every document after it.
    DocumentMaker(unsigned seed, bool plainOnly)
        : m_random(seed)
        , m_plainOnly(plainOnly)
    {}

    QString document() { return blanks() + element(0) + blanks(); }

private:
    // The array's length is deduced, so a piece can be added to a table without touching a count.
    // Listing a piece twice makes it twice as likely.
    template <typename T, size_t N>
    const T &pick(const T (&choices)[N])
    {
        return choices[m_random() % N];
    }

    // True about once in outOf calls, which must not be 0. Each call uses up a draw, even where
    // the caller then ignores the answer.
    bool chance(unsigned outOf) { return m_random() % outOf == 0; }

    QString blanks()
    {
        static const char *const plain[] = {"", "", " ", "\t", "\n", "\r\n", "  "};
        static const char *const other[] = {"\xc2\xa0", "x", "<!--c-->", "<?pi?>"};
        // The flag is tested first, so plain documents spend no draw here and never get a piece
        // from the second table.
        if (!m_plainOnly && chance(12))
            return QString::fromUtf8(pick(other));
        return QString::fromUtf8(pick(plain));
    }

    QString name()
    {
        static const char *const plain[] = {"p",   "x",   "i", "a",    "to",  "_a",     "a1",
                                            "a-b", "a.b", "A", "Body", "xml", "xmlfoo", "z_9.-"};
        static const char *const other[] = {"1a",    "-a",      ".a",     "q:p",      ":a",
                                            "xmlns", "xmlns:q", "\u00e9", "a\u00b7b", ""};
        if (!m_plainOnly && chance(8))
            return QString::fromUtf8(pick(other));
        return QString::fromUtf8(pick(plain));
    }

    // Pieces of a value or of text; `quote` is the value's quote, or 0 in text.
    QString data(char quote)
    {
        // No plain piece holds a bracket, so the ">" in this table can never complete a "]]>" in
        // text.
        static const char *const plain[] = {"a",
                                            " ",
                                            "ola",
                                            "&amp;",
                                            "&lt;",
                                            "&gt;",
                                            "&quot;",
                                            "&apos;",
                                            "&#9;",
                                            "&#10;",
                                            "&#13;",
                                            "&#x41;",
                                            "&#65;",
                                            "&#x10FFFF;",
                                            ">",
                                            "=",
                                            "/",
                                            "\t",
                                            "\n",
                                            "\r",
                                            "\xc5\x81",
                                            "\xf0\x9f\x98\x80",
                                            "\xef\xbf\xbd",
                                            "4"};
        // The lone "]" is harmless by itself, but two of them followed by a plain ">" make the
        // forbidden "]]>" out of separate pieces.
        static const char *const other[] = {
            "&#0;",        "&#1;",     "&#xD800;",      "&#xFFFE;", "&#x110000;", "&#X41;", "&#x;",
            "&#;",         "&#65",     "&nbsp;",        "&",        "&amp",       "<",      "]]>",
            "]",           "<!--c-->", "<![CDATA[x]]>", "<?pi x?>", "\"",         "'",      "\x01",
            "\xef\xbf\xbe"};
        QString piece;
        // Zero to three pieces, so empty values and empty text occur too.
        const int count = int(m_random() % 4);
        for (int i = 0; i < count; ++i) {
            if (!m_plainOnly && chance(5)) {
                piece += QString::fromUtf8(pick(other));
                if (chance(4))
                    piece += QChar(ushort(0xd800 + m_random() % 0x800));
            } else {
                piece += QString::fromUtf8(pick(plain));
                // The other quote stands as it is in a value, both do in text.
                if (chance(6) && quote != '"')
                    piece += QLatin1Char('"');
                if (chance(6) && quote != '\'')
                    piece += QLatin1Char('\'');
            }
        }
        return piece;
    }

    QString attributes()
    {
        QString written;
        QStringList names;
        const int count = int(m_random() % 4);
        for (int i = 0; i < count; ++i) {
            QString attribute = name();
            // A repeated attribute name makes an element ill-formed. Plain documents drop the
            // repeat and so may get fewer attributes than count; the others keep it, as a mistake
            // worth trying.
            if (m_plainOnly && names.contains(attribute))
                continue;
            names << attribute;
            const char quote = chance(3) ? '\'' : '"';
            // Plain documents always get the space that must part an attribute from what precedes
            // it. The others lose it about once in ten, though the blanks that follow may still
            // part them. When those are empty too, the result is like a="1"b="2".
            written += (m_plainOnly || !chance(10) ? QStringLiteral(" ") : QString()) + blanks() +
                       attribute + blanks() + QLatin1Char('=') + blanks() + QLatin1Char(quote) +
                       data(quote) + QLatin1Char(quote);
        }
        return written + blanks();
    }

    QString element(int depth)
    {
        const QString elementName = name();
        QString written = QLatin1Char('<') + elementName + attributes();
        // At depth 3 the element is always closed at once, which ends the recursion. With at most
        // three children each, a document has at most 1 + 3 + 9 + 27 = 40 elements.
        if (chance(3) || depth == 3)
            return written + QStringLiteral("/>");
        written += QLatin1Char('>');
        const int children = int(m_random() % 4);
        // Children are text or elements with even odds, so two pieces of text can stand side by
        // side and read as one.
        for (int i = 0; i < children; ++i)
            written += chance(2) ? data(0) : element(depth + 1);
        // The start tag's name is kept for the end tag. The occasional new name usually
        // mismatches, but it can come out the same and leave the element well-formed.
        const QString endName = m_plainOnly || !chance(10) ? elementName : name();
        return written + QStringLiteral("</") + endName + blanks() + QLatin1Char('>');
    }

    std::mt19937 m_random;
    bool m_plainOnly;
};

TEST(VeskXmlNodeTest, RandomDocumentsAreAnsweredAsTheParserAnswersThem)
{
    static const char *const insertions[] = {"<", ">", "&",   "\"",  "'",    "=",    "/",
                                             " ", "a", "]]>", "<p>", "</p>", "<!--", "&#"};
    DocumentMaker maker(20260101, false);
    // The changes draw from a generator of their own, so altering them leaves the sequence of
    // documents as it was.
    std::mt19937 random(7);
    for (int round = 0; round < 20000; ++round) {
        QString xml = maker.document();
        expectAnswerOfTheParser(xml, printable(xml));
        // The position may equal the length, so an insertion can land after the last unit. A
        // removal or a cut there changes nothing, and the same document is simply checked again.
        const int at = int(random() % uint(xml.size() + 1));
        switch (random() % 4) {
        case 0:
            // Any ASCII unit can be put in, control characters and the null character included.
            xml.insert(at, QChar(ushort(random() % 0x80)));
            break;
        case 1:
            // One unit is removed, not one character, so this can split a surrogate pair and leave
            // half of it.
            xml.remove(at, 1);
            break;
        case 2:
            xml.insert(at, QLatin1String(insertions[random() % std::size(insertions)]));
            break;
        default:
            // A cut usually leaves an element or a tag open; at position 0 it leaves the empty
            // string.
            xml.truncate(at);
            break;
        }
        expectAnswerOfTheParser(xml, printable(xml) + ", changed");
    }
}

TEST(VeskXmlNodeTest, PlainRandomDocumentsAreAllReadQuickly)
{
    DocumentMaker maker(20260102, true);
    for (int round = 0; round < 5000; ++round) {
        const QString xml = maker.document();
        // Here a refusal by the quick reading is itself the failure. A piece added to
        // DocumentMaker's plain tables must therefore be one that the quick reading takes wherever
        // that table is used.
        EXPECT_TRUE(VeskHostXml::isPlainlyOneWellFormedElement(xml)) << printable(xml);
        // Being taken is not enough: the parser and the node must accept the document as well.
        expectAnswerOfTheParser(xml, printable(xml));
    }
}

} // namespace
