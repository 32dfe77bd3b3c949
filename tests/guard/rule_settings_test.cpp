// The settings snapshot of one message and the values derived from it: the ban time,
// the banner, the notice texts and the format of the plug-in's own messages.

#include "guard_fixture.h"

#include "guard/rule_settings.h"
#include "kestrix_plugin.h"
#include "settings_keys.h"

namespace {

using Lines = QStringList;

TEST(RuleSettingsTest, BanSecondsFollowsTheComboItem)
{
    static const struct {
        const char *id;
        const char *seconds;
    } cases[] = {
        {"0", "0"},        {"1", "60"},       {"2", "300"},   {"3", "600"},      {"4", "900"},
        {"5", "1800"},     {"6", "3600"},     {"7", "86400"}, {"8", "604800"},   {"9", "1209600"},
        {"10", "1814400"}, {"11", "2419200"}, {"12", "0"},    {"", "0"},         {"01", "0"},
        {" 1", "0"},       {"-1", "0"},       {"kick", "0"},  {"1 minuta", "0"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(banSeconds(c.id), c.seconds) << '"' << c.id << '"';
}

TEST(RuleSettingsTest, BannerNamesThePluginItsVersionAndItsAuthors)
{
    EXPECT_EQ(infoBanner(), banner);
    EXPECT_TRUE(infoBanner().startsWith("Kestrix Plugin 0.0.13 "));
}

TEST(RuleSettingsTest, NoticePrefixIsBannerAndNickEachFollowedByADash)
{
    EXPECT_EQ(noticePrefix(infoBanner(), "ola"), banner + " - ola - ");
    EXPECT_EQ(noticePrefix(infoBanner(), ""), banner + " -  - ");
    EXPECT_EQ(noticeText(noticePrefix(infoBanner(), "ola"), "stop"), banner + " - ola - stop");
}

TEST(RuleSettingsTest, OwnFormatIsOneBlackArialRun)
{
    EXPECT_EQ(warnFormats(8), ownFormat(8));
    EXPECT_EQ(warnFormats(16), ownFormat(16));
}

class RuleSettingsSnapshotTest : public PluginFixture {};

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
    takeLog();

    const RuleSettings settings = readRuleSettings(kestrixPlugin);
    EXPECT_EQ(takeLog(), Lines{"Vesk Fields read \n"});
    EXPECT_TRUE(settings.floodSet);
    EXPECT_TRUE(settings.banLinks);
    EXPECT_TRUE(settings.banKeywords);
    EXPECT_EQ(settings.banTimeId, "5");
    EXPECT_EQ(settings.banSeconds, "1800");
    EXPECT_EQ(settings.keywordList, "spam eggs ");
    EXPECT_EQ(settings.linkKickText, "link kick");
    EXPECT_EQ(settings.keywordKickText, "keyword kick");
    EXPECT_EQ(settings.linkWarningText, "link warning");
    EXPECT_EQ(settings.keywordWarningText, "keyword warning");
    EXPECT_TRUE(settings.warnFirst);
    EXPECT_TRUE(settings.fontSizeSet);
    EXPECT_EQ(settings.fontSizeMin, 7);
    EXPECT_EQ(settings.fontSizeMax, 21);
    EXPECT_EQ(settings.fontSizeWarningText, "size warning");
    EXPECT_EQ(settings.fontSizeKickText, "size kick");
    EXPECT_TRUE(settings.banNickLinks);
    EXPECT_EQ(settings.nickLinkKickText, "nick kick");
}

TEST_F(RuleSettingsSnapshotTest, InitialValuesSwitchEveryRuleOff)
{
    const RuleSettings settings = readRuleSettings(kestrixPlugin);
    EXPECT_FALSE(settings.floodSet || settings.banLinks || settings.banKeywords ||
                 settings.warnFirst || settings.fontSizeSet || settings.banNickLinks);
    EXPECT_EQ(settings.banSeconds, "0");
    EXPECT_EQ(settings.fontSizeMin, 6);
    EXPECT_EQ(settings.fontSizeMax, 12);
}

class NoticeTextTest : public GuardFixture {};

TEST_F(NoticeTextTest, EmptySettingTextLeavesThePrefixAlone)
{
    warnFirst();
    setChecked(SettingKey::banLinks, true);
    setText(SettingKey::linkWarningText, "");
    setText(SettingKey::linkKickText, "");
    screen("ola", "www.x");
    screen("ola", "www.x");
    ASSERT_EQ(sentMessages().size(), 1);
    EXPECT_EQ(sentMessages().at(0).text, banner + " - ola - ");
    ASSERT_EQ(sentStanzas().size(), 1);
    EXPECT_EQ(readKick(sentStanzas().at(0)).reason, banner + " - ola - ");
}

TEST_F(NoticeTextTest, EmptyNickPutsTheTwoSeparatorsSideBySide)
{
    warnFirst();
    setChecked(SettingKey::banLinks, true);
    setText(SettingKey::linkWarningText, "no links");
    screen("", "www.x");
    ASSERT_EQ(sentMessages().size(), 1);
    EXPECT_EQ(sentMessages().at(0).text, banner + " -  - no links");
}

} // namespace
