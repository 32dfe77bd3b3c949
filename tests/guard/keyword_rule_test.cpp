// The keyword rule: each word of the list that the message holds warned or kicked by
// turns.

#include "tests/guard/guard_fixture.h"

#include "guard/keyword_rule.h"
#include "registers/warned_register.h"
#include "services/settings_keys.h"

namespace {

using Lines = QStringList;

const char *const ruleOn = "checking for keywords is active \n";
const char *const listNotEmpty = "keywords list is not empty - preparing for check \n";
const char *const warningOn = "warning option is active for prohibited keyfords in msg \n";
const char *const warningOff = "warning for prohibited keywords in msg is not active \n";
const char *const foundOn = "found prohibited keyword in msg \n";
const char *const foundOff = "User msg contains prohibited keyword - kicking user \n";

// Warnings stay off unless a test calls warnFirst(), so by default a word found leads straight to
// a kick.
class KeywordRuleRunTest : public GuardFixture {
protected:
    void SetUp() override
    {
        GuardFixture::SetUp();
        setChecked(SettingKey::banKeywords, true);
        setText(SettingKey::keywordWarningText, "no spam");
        setText(SettingKey::keywordKickText, "spam kicked");
    }
    // The expected stanza carries the whole notice as its reason: banner, nick and the kick text
    // set in SetUp.
    QString kick(const QString &nick = "ola")
    {
        return stanza("lobby", nick, prefix(nick) + "spam kicked");
    }
    // How many words of `list` the message `text` from ola was kicked for.
    int kicksFor(const QString &list, const QString &text)
    {
        setText(SettingKey::keywordList, list);
        // Emptied before each message, so the count covers this message alone and not the table
        // rows before it.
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
    // Three list states are told apart here. An empty list skips the "not empty" line, a list of
    // blanks and a tab writes it but yields no word to search for, and the warning option is
    // logged in either case.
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
    // The count follows the list, not the message: "spam spam " kicks twice for one "spam", while
    // "spam " kicks once for three. A word is a case-insensitive substring, punctuation included,
    // so "spam," is not found in "spam here". U+0085 does not split the list; if it did, the last
    // row would find two words instead of none.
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
    // Another nick is put in the register to show that kicking with warnings off neither adds nor
    // removes an entry.
    warnedDb = QStringList{"ann"};
    // Of a1, b2 and c3 the message holds two, hence two kicks. The stanza is logged without a line
    // feed, so the "found" line of the second word is glued to the first stanza, and the last
    // stanza ends the log with no line end.
    EXPECT_EQ(ruleLines(screen("ola", "a1 c3")),
              (Lines{ruleOn, listNotEmpty, warningOff, foundOff, asLogged(kick()) + foundOff,
                     asLogged(kick())}));
    EXPECT_EQ(warnedDb, QStringList{"ann"});
}

// The register is consulted again for each word found, so one message can both warn a nick and
// kick it.
TEST_F(KeywordRuleRunTest, WarningsOnAlternateWarnAndKickInsideOneMessage)
{
    warnFirst();
    const Lines warned = {foundOn, "User was not found in warned db \n",
                          "User is not in warned database - warning him for prohibited "
                          "keyword(s) in msg \n",
                          "Adding user to warned db \n"};
    // The kicking branch ends with the stanza and the removal line sharing one log entry, which is
    // why that entry is added where the traces are put together.
    const Lines kicking = {foundOn, "Found user in warned db at specified index \n",
                           "Found user in warned db at specified index \n",
                           "User is in warned database - kicking him for prohibited keyword(s) "
                           "in msg \n"};
    const Lines head = {ruleOn, listNotEmpty, warningOn};

    // Two words found: the first warns ola and registers the nick, the second finds it there,
    // kicks and removes it. The register ends empty, so the next message starts again with a
    // warning.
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
    // Three words give warn, kick, warn, and the last warning leaves ola registered. The message
    // has no blanks between the words, which makes no difference to a substring search.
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

// The listed word stands only in the nick, so the rule logs its options and finds nothing.
TEST_F(KeywordRuleRunTest, NickIsNotSearched)
{
    setText(SettingKey::keywordList, "spam ");
    EXPECT_EQ(ruleLines(screen("spam", "hello")), (Lines{ruleOn, listNotEmpty, warningOff}));
    EXPECT_TRUE(sent.isEmpty());
}

} // namespace
