// The link rules: the marker test, links in the message (warned, then kicked) and links
// in the nick (kicked at once).

#include "tests/guard/guard_fixture.h"

#include "guard/link_rules.h"
#include "guard/text_findings.h"
#include "registers/warned_register.h"
#include "services/settings_keys.h"

namespace {

using Lines = QStringList;

TEST(LinkRulesTest, ContainsLinkFindsAnyMarkerAsAPlainSubstringInAnyCase)
{
    static const struct {
        const char *text;
        bool link;
    } cases[] = {
        {"see www.example.com", true},
        {"WWW.EXAMPLE.COM", true},
        {"wWw.", true},
        {"http://example.com", true},
        {"HTTP://EXAMPLE.COM", true},
        {"https://example.com", true},
        {"HtTpS://x", true},
        {"ftp://files", true},
        {"FTP://files", true},
        {"xwww.y", true},
        {"abchttp://", true},
        {"http:/", false},
        {"http:/example.com", false},
        {"https:/x", false},
        {"ftp:/x", false},
        {"http//x", false},
        {"example.com", false},
        {"www", false},
        {"www,example", false},
        {"ww.w.", false},
        {"mailto:ola@example.com", false},
        {"", false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(ContainsLink(c.text), c.link) << c.text;
        // The form the message rule searches: one pass for every needle at once.
        EXPECT_EQ(findInText(c.text, "spam www ").link, c.link) << c.text;
    }
}

// Three different texts are set so that the reason of a kick tells which of the two rules sent it.
class LinkRulesRunTest : public GuardFixture {
protected:
    void SetUp() override
    {
        GuardFixture::SetUp();
        setText(SettingKey::linkWarningText, "no links");
        setText(SettingKey::linkKickText, "links kicked");
        setText(SettingKey::nickLinkKickText, "nick kicked");
    }
    QString linkKick(const QString &nick)
    {
        return stanza("lobby", nick, prefix(nick) + "links kicked");
    }
    QString nickKick(const QString &nick)
    {
        return stanza("lobby", nick, prefix(nick) + "nick kicked");
    }
};

const char *const linksOn = "checking links active \n";
const char *const linksWarningOn = "warning for links acrive \n";
const char *const linksWarningOff =
    "Warning for links in msg option is not active - users will be kicked instead \n";
const char *const nickRuleOn = "Banning / kicking for links in nick option selected \n";

TEST_F(LinkRulesRunTest, SwitchedOffTheRulesWriteNothing)
{
    // Turning warnings on starts no rule by itself: nick and message both hold a link here, yet
    // nothing is written.
    warnFirst();
    EXPECT_EQ(ruleLines(screen("www.ola", "see http://example.com")), Lines{});
    EXPECT_TRUE(sent.isEmpty());
}

TEST_F(LinkRulesRunTest, MessageWithoutALinkWritesOnlyTheOptionLines)
{
    setChecked(SettingKey::banLinks, true);
    setChecked(SettingKey::banNickLinks, true);
    // The single slash keeps the message clean. Each rule still logs that it is on, and only the
    // message rule logs the warning option, since the nick rule has none.
    EXPECT_EQ(ruleLines(screen("ola", "http:/ example.com")),
              (Lines{linksOn, linksWarningOff, nickRuleOn}));
    warnFirst();
    EXPECT_EQ(ruleLines(screen("ola", "http:/ example.com")),
              (Lines{linksOn, linksWarningOn, nickRuleOn}));
    EXPECT_TRUE(sent.isEmpty());
}

// The register carries the state from one message to the next: the first link warns and adds ola,
// the second kicks and removes the nick, the third finds it gone and warns again. Each message
// uses another marker, so the sequence does not depend on which one was found.
TEST_F(LinkRulesRunTest, WarningsOnWarnKickAndWarnAgain)
{
    setChecked(SettingKey::banLinks, true);
    warnFirst();
    const Lines found = {linksOn, linksWarningOn, "msg containg prohibited values \n"};
    const Lines warned = found + Lines{"User was not found in warned db \n",
                                       "User is not in warned database - warning him for links "
                                       "in msg \n",
                                       "Adding user to warned db \n"};
    EXPECT_EQ(ruleLines(screen("ola", "see WWW.example.com")), warned);
    // The kick is logged without a line feed, so the removal line continues the same entry.
    EXPECT_EQ(ruleLines(screen("ola", "see https://example.com")),
              (found + Lines{"Found user in warned db at specified index \n",
                             "Found user in warned db at specified index \n",
                             "User is in warned database - kicking for links in msg \n",
                             asLogged(linkKick("ola")) + "Removing user form warned db \n"}));
    EXPECT_EQ(ruleLines(screen("ola", "ftp://files")), warned);
    ASSERT_EQ(sent.size(), 3);
    EXPECT_EQ(sent.at(0).text, prefix("ola") + "no links");
    EXPECT_EQ(sent.at(1).xml, linkKick("ola"));
    EXPECT_EQ(sent.at(2).text, prefix("ola") + "no links");
    EXPECT_EQ(warnedDb, QStringList{"ola"});
}

TEST_F(LinkRulesRunTest, WarningsOffKickEveryLink)
{
    setChecked(SettingKey::banLinks, true);
    // The entry for ann must survive: with warnings off the rule kicks without touching the
    // register.
    warnedDb = QStringList{"ann"};
    // The second round must match the first exactly, which shows that a kick leaves nothing behind
    // that changes how the next link is handled.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(ruleLines(screen("ola", "abcwww.x")),
                  (Lines{linksOn, linksWarningOff,
                         "user msg contains prohibited values - kicking user \n",
                         asLogged(linkKick("ola"))}));
    }
    EXPECT_EQ(sentStanzas(), (QStringList{linkKick("ola"), linkKick("ola")}));
    EXPECT_EQ(warnedDb, QStringList{"ann"});
}

TEST_F(LinkRulesRunTest, LinkInANickIsKickedEveryTimeEvenWithWarnings)
{
    setChecked(SettingKey::banNickLinks, true);
    // Warnings are on, but the trace has no warning line and no register lookup: a link in the
    // nick is kicked the first time and the second time alike.
    warnFirst();
    warnedDb = QStringList{"ann"};
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(
            ruleLines(screen("http://ola", "hello")),
            (Lines{nickRuleOn, "Nick contains link(s) !\n", asLogged(nickKick("http://ola"))}));
    }
    EXPECT_EQ(sentStanzas(), (QStringList{nickKick("http://ola"), nickKick("http://ola")}));
    EXPECT_EQ(warnedDb, QStringList{"ann"});
    // Only the nick rule is on, so a link in the message itself passes with nothing but the option
    // line.
    EXPECT_EQ(ruleLines(screen("ola", "www.x")), Lines{nickRuleOn});
}

} // namespace
