// The keyword rule: splitting the list into words, and each word the message holds
// warned or kicked by turns.

#include "tests/guard/guard_fixture.h"

#include "guard/keyword_rule.h"
#include "registers/warned_register.h"
#include "services/settings_keys.h"

namespace {

using Lines = QStringList;

QString withChar(const char *before, char16_t c, const char *after)
{
    return QString(before) + QChar(c) + after;
}

TEST(KeywordRuleTest, SplitKeywordsSeparatesAtWhiteSpaceOnly)
{
    const struct {
        const char *name;
        QString text;
        QStringList words;
    } cases[] = {
        {"empty", "", {}},
        {"white space only", " \t\n ", {}},
        {"one word", "spam", {"spam"}},
        {"one word and a blank", "spam ", {"spam"}},
        {"two words and a blank", "spam eggs ", {"spam", "eggs"}},
        {"two words", "spam eggs", {"spam", "eggs"}},
        {"runs and leading space", "  spam \t\n\r eggs  ", {"spam", "eggs"}},
        {"vertical tab and form feed", "a\vb\fc", {"a", "b", "c"}},
        {"duplicates kept", "spam spam ", {"spam", "spam"}},
        {"punctuation belongs to the word", "spam, eggs. ", {"spam,", "eggs."}},
        {"no-break space", withChar("a", 0x00a0, "b"), {"a", "b"}},
        {"ideographic space", withChar("a", 0x3000, "b"), {"a", "b"}},
        {"line separator", withChar("a", 0x2028, "b"), {"a", "b"}},
        {"paragraph separator", withChar("a", 0x2029, "b"), {"a", "b"}},
        {"next line is no separator", withChar("a", 0x0085, "b"), {withChar("a", 0x0085, "b")}},
        {"zero-width space is no separator",
         withChar("a", 0x200b, "b"),
         {withChar("a", 0x200b, "b")}},
        {"backspace, just below the tab, is no separator",
         withChar("a", 0x0008, "b"),
         {withChar("a", 0x0008, "b")}},
        {"shift out, just above the carriage return, is no separator",
         withChar("a", 0x000e, "b"),
         {withChar("a", 0x000e, "b")}},
        {"information separator is no separator",
         withChar("a", 0x001f, "b"),
         {withChar("a", 0x001f, "b")}},
        {"Polish letters", QString::fromUtf8("żółw gęś"), {QString::fromUtf8("żółw"), "gęś"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SplitKeywords(c.text), c.words) << c.name;
}

const char *const ruleOn = "checking for keywords is active \n";
const char *const listNotEmpty = "keywords list is not empty - preparing for check \n";
const char *const warningOn = "warning option is active for prohibited keyfords in msg \n";
const char *const warningOff = "warning for prohibited keywords in msg is not active \n";
const char *const foundOn = "found prohibited keyword in msg \n";
const char *const foundOff = "User msg contains prohibited keyword - kicking user \n";

class KeywordRuleRunTest : public GuardFixture {
protected:
    void SetUp() override
    {
        GuardFixture::SetUp();
        setChecked(SettingKey::banKeywords, true);
        setText(SettingKey::keywordWarningText, "no spam");
        setText(SettingKey::keywordKickText, "spam kicked");
    }
    QString kick(const QString &nick = "ola")
    {
        return stanza("lobby", nick, prefix(nick) + "spam kicked");
    }
    // How many words of `list` the message `text` from ola was kicked for.
    int kicksFor(const QString &list, const QString &text)
    {
        setText(SettingKey::keywordList, list);
        sent.clear();
        screen("ola", text);
        return sentStanzas().size();
    }
};

TEST_F(KeywordRuleRunTest, SwitchedOffWritesNothing)
{
    setChecked(SettingKey::banKeywords, false);
    setText(SettingKey::keywordList, "spam ");
    EXPECT_EQ(ruleLines(screen("ola", "spam")), Lines{});
    EXPECT_TRUE(sent.isEmpty());
}

TEST_F(KeywordRuleRunTest, EmptyOrBlankListWritesOnlyTheOptionLines)
{
    EXPECT_EQ(ruleLines(screen("ola", "spam")), (Lines{ruleOn, warningOff}));
    setText(SettingKey::keywordList, " \t ");
    EXPECT_EQ(ruleLines(screen("ola", "spam")), (Lines{ruleOn, listNotEmpty, warningOff}));
    warnFirst();
    setText(SettingKey::keywordList, "");
    EXPECT_EQ(ruleLines(screen("ola", "spam")), (Lines{ruleOn, warningOn}));
    EXPECT_TRUE(sent.isEmpty());
}

TEST_F(KeywordRuleRunTest, WordsFoundAreCountedByListEntry)
{
    static const struct {
        const char *name;
        const char *list;
        const char *text;
        int kicks;
    } cases[] = {
        {"inside a longer word", "spam", "SPAMMER here", 1},
        {"mixed case in the list", "SpAm ", "spam", 1},
        {"Polish letters in any case", "żółw", "ŻÓŁW", 1},
        {"last word without a blank", "eggs spam", "spam", 1},
        {"listed twice", "spam spam ", "spam", 2},
        {"several times in the message", "spam ", "spam spam spam", 1},
        {"three words", "a1 b2 c3 ", "c3 b2 a1", 3},
        {"punctuation must match", "spam, ", "spam here", 0},
        {"punctuation matched", "spam, ", "spam, here", 1},
        {"not in the message", "spam eggs ", "hello", 0},
        {"next line joins the words", "spam\u0085eggs", "spam eggs", 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(kicksFor(QString::fromUtf8(c.list), QString::fromUtf8(c.text)), c.kicks)
            << c.name;
}

TEST_F(KeywordRuleRunTest, WarningsOffKickOnceForEveryWordFound)
{
    setText(SettingKey::keywordList, "a1 b2 c3 ");
    warnedDb = QStringList{"ann"};
    EXPECT_EQ(ruleLines(screen("ola", "a1 c3")),
              (Lines{ruleOn, listNotEmpty, warningOff, foundOff, asLogged(kick()) + foundOff,
                     asLogged(kick())}));
    EXPECT_EQ(warnedDb, QStringList{"ann"});
}

TEST_F(KeywordRuleRunTest, WarningsOnAlternateWarnAndKickInsideOneMessage)
{
    warnFirst();
    const Lines warned = {foundOn, "User was not found in warned db \n",
                          "User is not in warned database - warning him for prohibited "
                          "keyword(s) in msg \n",
                          "Adding user to warned db \n"};
    const Lines kicking = {foundOn, "Found user in warned db at specified index \n",
                           "Found user in warned db at specified index \n",
                           "User is in warned database - kicking him for prohibited keyword(s) "
                           "in msg \n"};
    const Lines head = {ruleOn, listNotEmpty, warningOn};

    setText(SettingKey::keywordList, "a1 b2");
    EXPECT_EQ(ruleLines(screen("ola", "b2 a1")),
              head + warned + kicking +
                  Lines{asLogged(kick()) + "Removing user form warned db \n"});
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent.at(0).kind, VeskProtocolCall::Kind::ConferenceMessage);
    EXPECT_EQ(sent.at(0).text, prefix("ola") + "no spam");
    EXPECT_EQ(sent.at(1).xml, kick());
    EXPECT_TRUE(warnedDb.isEmpty());

    sent.clear();
    setText(SettingKey::keywordList, "a1 b2 c3");
    EXPECT_EQ(ruleLines(screen("ola", "a1b2c3")),
              head + warned + kicking +
                  Lines{asLogged(kick()) + "Removing user form warned db \n"} + warned);
    ASSERT_EQ(sent.size(), 3);
    EXPECT_EQ(sent.at(0).kind, VeskProtocolCall::Kind::ConferenceMessage);
    EXPECT_EQ(sent.at(1).kind, VeskProtocolCall::Kind::Xml);
    EXPECT_EQ(sent.at(2).kind, VeskProtocolCall::Kind::ConferenceMessage);
    EXPECT_EQ(warnedDb, QStringList{"ola"});
}

TEST_F(KeywordRuleRunTest, NickIsNotSearched)
{
    setText(SettingKey::keywordList, "spam ");
    EXPECT_EQ(ruleLines(screen("spam", "hello")), (Lines{ruleOn, listNotEmpty, warningOff}));
    EXPECT_TRUE(sent.isEmpty());
}

} // namespace
