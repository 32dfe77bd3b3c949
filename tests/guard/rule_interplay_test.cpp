// Rules that meet on one message: each runs whatever the ones before it did, and they
// share the warned-nick register. Every trace is the whole log of the message.

#include "tests/guard/guard_fixture.h"

#include "registers/warned_register.h"
#include "services/settings_keys.h"

namespace {

using Lines = QStringList;

// Each rule gets its own warning and kick text, so a sent notice names the rule behind it. No rule
// is switched on here, only warnings; a test turns on just the ones it wants to meet.
class RuleInterplayTest : public GuardFixture {
protected:
    void SetUp() override
    {
        GuardFixture::SetUp();
        warnFirst();
        setText(SettingKey::fontSizeWarningText, "size warning");
        setText(SettingKey::fontSizeKickText, "size kick");
        setText(SettingKey::linkWarningText, "no links");
        setText(SettingKey::linkKickText, "links kicked");
        setText(SettingKey::nickLinkKickText, "nick kicked");
        setText(SettingKey::keywordWarningText, "no spam");
        setText(SettingKey::keywordKickText, "spam kicked");
    }
};

// The order of the rules decides the outcome. The font size rule runs first, warns ola and puts
// the nick in the register; the links rule then finds it there and kicks, all within one message.
// In the opposite order the link would earn the warning and the size the kick.
TEST_F(RuleInterplayTest, FontSizeWarnsThenTheLinksRuleKicks)
{
    setChecked(SettingKey::fontSizeSet, true);
    setChecked(SettingKey::banLinks, true);
    const QString kick = stanza("lobby", "ola", prefix("ola") + "links kicked");
    // The size 20 breaks the font size rule and the text holds a link, so both rules have a reason
    // to act.
    EXPECT_EQ(screen("ola", "see www.example.com", 20),
              (screenedLines +
               Lines{
                   "checking font size \n",
                   "msg does not contain system msg \n",
                   "Warning set active \n",
                   "User was not found in warned db \n",
                   "User is not in warned database - saving his username and warning him for "
                   "font size\n",
                   "Adding user to warned db \n",
                   "checking links active \n",
                   "warning for links acrive \n",
                   "msg containg prohibited values \n",
                   "Found user in warned db at specified index \n",
                   "Found user in warned db at specified index \n",
                   "User is in warned database - kicking for links in msg \n",
                   asLogged(kick) + "Removing user form warned db \n",
               }));
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent.at(0).text, prefix("ola") + "size warning");
    EXPECT_EQ(sent.at(1).xml, kick);
    // The kick took out the entry the warning had added, so the next breach by ola would start
    // with a warning again.
    EXPECT_TRUE(warnedDb.isEmpty());
}

// The two rules treat the same nick differently: the message rule goes by the register and only
// warns, while the nick rule kicks without asking it.
TEST_F(RuleInterplayTest, LinkedNickIsWarnedForTheMessageThenKickedForTheNick)
{
    setChecked(SettingKey::banLinks, true);
    setChecked(SettingKey::banNickLinks, true);
    const QString kick = stanza("lobby", "www.ola", prefix("www.ola") + "nick kicked");
    EXPECT_EQ(
        screen("www.ola", "see http://example.com"),
        (screenedLines + Lines{
                             "checking links active \n",
                             "warning for links acrive \n",
                             "msg containg prohibited values \n",
                             "User was not found in warned db \n",
                             "User is not in warned database - warning him for links in msg \n",
                             "Adding user to warned db \n",
                             "Banning / kicking for links in nick option selected \n",
                             "Nick contains link(s) !\n",
                             asLogged(kick),
                         }));
    // Both actions go out, the warning first, although the kick follows for the same message.
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent.at(0).text, prefix("www.ola") + "no links");
    EXPECT_EQ(sent.at(1).xml, kick);
    // The nick rule leaves the register alone.
    EXPECT_EQ(warnedDb, QStringList{"www.ola"});
}

// The warning of one rule counts for another: the link puts ola in the register, so the first
// keyword found is already a kick and the keyword warning text is never used.
TEST_F(RuleInterplayTest, LinkWarnsThenAKeywordKicks)
{
    setChecked(SettingKey::banLinks, true);
    setChecked(SettingKey::banKeywords, true);
    setText(SettingKey::keywordList, "spam ");
    const QString kick = stanza("lobby", "ola", prefix("ola") + "spam kicked");
    // The text holds one listed word. A second one would find the register empty after the kick
    // and be warned.
    EXPECT_EQ(screen("ola", "spam at www.example.com"),
              (screenedLines +
               Lines{
                   "checking links active \n",
                   "warning for links acrive \n",
                   "msg containg prohibited values \n",
                   "User was not found in warned db \n",
                   "User is not in warned database - warning him for links in msg \n",
                   "Adding user to warned db \n",
                   "checking for keywords is active \n",
                   "keywords list is not empty - preparing for check \n",
                   "warning option is active for prohibited keyfords in msg \n",
                   "found prohibited keyword in msg \n",
                   "Found user in warned db at specified index \n",
                   "Found user in warned db at specified index \n",
                   "User is in warned database - kicking him for prohibited keyword(s) in msg \n",
                   asLogged(kick) + "Removing user form warned db \n",
               }));
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent.at(0).text, prefix("ola") + "no links");
    EXPECT_EQ(sent.at(1).xml, kick);
    EXPECT_TRUE(warnedDb.isEmpty());
}

// The register outlives the message, and it does not record which rule gave the warning.
TEST_F(RuleInterplayTest, NickWarnedInOneMessageIsKickedByAnotherRuleInTheNext)
{
    setChecked(SettingKey::fontSizeSet, true);
    setChecked(SettingKey::banKeywords, true);
    setText(SettingKey::keywordList, "spam ");
    // Only the size is at fault here, since "hello" holds no listed word; this message ends with a
    // warning.
    screen("ola", "hello", 20);
    EXPECT_EQ(warnedDb, QStringList{"ola"});
    // The size 10 breaks no rule, so the kick can come only from the keyword.
    screen("ola", "spam", 10);
    // Nothing was cleared between the two messages, so a single stanza also proves that the first
    // one did not kick.
    EXPECT_EQ(sentStanzas(), QStringList{stanza("lobby", "ola", prefix("ola") + "spam kicked")});
    EXPECT_TRUE(warnedDb.isEmpty());
}

} // namespace
