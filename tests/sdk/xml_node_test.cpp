#include "tests/support/qt_printers.h"
#include "vesk_host.h"

#include <gtest/gtest.h>

namespace {

TEST(VeskXmlNodeTest, AcceptsExactlyOneWellFormedElement)
{
    static const struct {
        const char *name;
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
    };
    for (const auto &c : cases) {
        VeskXmlNode node("", "", nullptr);
        EXPECT_EQ(node.setContent(c.xml), c.accepted) << c.name;
        EXPECT_EQ(VeskHostXml::content(node), c.accepted ? c.xml : QString()) << c.name;
    }
}

TEST(VeskXmlNodeTest, RefusedContentLeavesTheNodeUnchanged)
{
    VeskXmlNode node("", "", nullptr);
    ASSERT_TRUE(node.setContent("<p/>"));
    EXPECT_FALSE(node.setContent("<p>"));
    EXPECT_EQ(VeskHostXml::content(node), "<p/>");
}

} // namespace
