// The settings snapshot of one message and the ban time derived from it.

#include "tests/guard/guard_fixture.h"

#include "guard/rule_settings.h"
#include "plugin/kestrix_plugin.h"
#include "services/settings_keys.h"

namespace {

using Lines = QStringList;

// The id is taken as a whole and not read as a number: "1" gives "60", while "01", " 1" and "1 "
// give "0", as does "12", one past the last valid id.
TEST(RuleSettingsTest, BanSecondsFollowsTheComboItem)
{
    // "/" and ":" stand right before '0' and right after '9' in ASCII, so a digit check that is
    // off by one at either end shows here.
    static const struct {
        const char *id;
        const char *seconds;
    } cases[] = {
        {"0", "0"},        {"1", "60"},       {"2", "300"},
        {"3", "600"},      {"4", "900"},      {"5", "1800"},
        {"6", "3600"},     {"7", "86400"},    {"8", "604800"},
        {"9", "1209600"},  {"10", "1814400"}, {"11", "2419200"},
        {"12", "0"},       {"", "0"},         {"01", "0"},
        {" 1", "0"},       {"-1", "0"},       {"kick", "0"},
        {"1 minuta", "0"}, {"1 ", "0"},       {"11 ", "0"},
        {"111", "0"},      {"19", "0"},       {"20", "0"},
        {"1a", "0"},       {"a1", "0"},       {"/", "0"},
        {":", "0"},        {"\xd9\xa1", "0"}, {"\xef\xbc\x91", "0"},
    };
    // The quotes round the id make an empty one or a stray space visible in a failure message.
    for (const auto &c : cases)
        EXPECT_EQ(banSeconds(c.id), c.seconds) << '"' << c.id << '"';
}

class RuleSettingsSnapshotTest : public PluginFixture {};

// The texts and numbers set here all differ, so a value read from a neighbour's key shows. The
// check boxes are set to true, the opposite of their initial state.
TEST_F(RuleSettingsSnapshotTest, EveryFieldIsReadFromItsOwnKey)
{
    ASSERT_TRUE(start());
    setChecked(SettingKey::floodSet, true);
    setChecked(SettingKey::banLinks, true);
    setChecked(SettingKey::banKeywords, true);
    setSelectedId(SettingKey::banTime, "5");
    setText(SettingKey::keywordList, "spam eggs ");
    setText(SettingKey::linkKickText, "link kick");
    setText(SettingKey::keywordKickText, "keyword kick");
    setText(SettingKey::linkWarningText, "link warning");
    setText(SettingKey::keywordWarningText, "keyword warning");
    setChecked(SettingKey::warnFirst, true);
    setChecked(SettingKey::fontSizeSet, true);
    setIntValue(SettingKey::fontSizeMin, 7);
    setIntValue(SettingKey::fontSizeMax, 21);
    setText(SettingKey::fontSizeWarningText, "size warning");
    setText(SettingKey::fontSizeKickText, "size kick");
    setChecked(SettingKey::banNickLinks, true);
    setText(SettingKey::nickLinkKickText, "nick kick");
    // Drops what was logged so far, so that the next takeLog() holds just what readRuleSettings()
    // writes.
    takeLog();

    const RuleSettings settings = readRuleSettings(kestrixPlugin);
    EXPECT_EQ(takeLog(), Lines{"Vesk Fields read \n"});
    EXPECT_TRUE(settings.floodSet);
    EXPECT_TRUE(settings.banLinks);
    EXPECT_TRUE(settings.banKeywords);
    // The list comes back untrimmed, with the space at its end.
    EXPECT_EQ(settings.keywordList, "spam eggs ");
    EXPECT_TRUE(settings.warnFirst);
    EXPECT_TRUE(settings.fontSizeSet);
    EXPECT_EQ(settings.fontSizeMin, 7);
    EXPECT_EQ(settings.fontSizeMax, 21);
    EXPECT_TRUE(settings.banNickLinks);

    // The notices' texts and the ban time, read when an offence is acted on.
    static const struct {
        NoticeRule rule;
        const char *warning;
        const char *kick;
    } rules[] = {
        {NoticeRule::FontSize, "size warning", "size kick"},
        {NoticeRule::Links, "link warning", "link kick"},
        {NoticeRule::Keywords, "keyword warning", "keyword kick"},
        {NoticeRule::NickLinks, "", "nick kick"},
    };
    // The kick text serves as the label because it is different for each rule, while the warning
    // of NickLinks is empty.
    for (const auto &r : rules) {
        EXPECT_EQ(readWarningText(kestrixPlugin, r.rule), r.warning) << r.kick;
        EXPECT_EQ(readKickText(kestrixPlugin, r.rule), r.kick);
    }
    EXPECT_EQ(readBanSeconds(kestrixPlugin), "1800");
    // The log was emptied right after the snapshot, so this covers the eight text reads and the
    // ban time read: none of them may write a line.
    EXPECT_EQ(takeLog(), Lines{});
}

TEST_F(RuleSettingsSnapshotTest, InitialValuesSwitchEveryRuleOff)
{
    const RuleSettings settings = readRuleSettings(kestrixPlugin);
    // The fields are joined with "or", so a single one that starts as true fails the check.
    EXPECT_FALSE(settings.floodSet || settings.banLinks || settings.banKeywords ||
                 settings.warnFirst || settings.fontSizeSet || settings.banNickLinks);
    EXPECT_EQ(readBanSeconds(kestrixPlugin), "0");
    // The size limits have usable initial values even while the font size rule is off.
    EXPECT_EQ(settings.fontSizeMin, 6);
    EXPECT_EQ(settings.fontSizeMax, 12);
}

} // namespace
