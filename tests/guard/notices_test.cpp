// What the plug-in writes into a room: the banner, the notice texts and the format of
// its own messages.

#include "tests/guard/guard_fixture.h"

#include "guard/notices.h"
#include "services/settings_keys.h"

namespace {

TEST(NoticesTest, BannerNamesThePluginItsVersionAndItsAuthors)
{
    EXPECT_EQ(infoBanner(), banner);
    EXPECT_TRUE(infoBanner().startsWith("Kestrix Plugin 0.0.13 "));
}

TEST(NoticesTest, NoticePrefixIsBannerAndNickEachFollowedByADash)
{
    // The nick is not checked for being empty: both separators are still written and meet as " -
    // - ". The two forms of noticeText, with a ready prefix or with banner and nick apart, must
    // give the same string.
    EXPECT_EQ(noticePrefix(infoBanner(), "ola"), banner + " - ola - ");
    EXPECT_EQ(noticePrefix(infoBanner(), ""), banner + " -  - ");
    EXPECT_EQ(noticeText(noticePrefix(infoBanner(), "ola"), "stop"), banner + " - ola - stop");
    EXPECT_EQ(noticeText(infoBanner(), "ola", "stop"), banner + " - ola - stop");
    EXPECT_EQ(noticeText(infoBanner(), "", ""), banner + " -  - ");
    EXPECT_EQ(noticeText("", "ola", "stop"), " - ola - stop");
    // The parts, joined, are the notice, whatever is empty.
    for (const char *nick : {"ola", ""}) {
        for (const char *text : {"stop", ""}) {
            QString joined;
            // Collects the parts in the order they are handed over, so a part missing, doubled or
            // out of place makes the joined text differ.
            forEachNoticePart(infoBanner(), nick, text,
                              [&](QStringView part) { joined += part.toString(); });
            EXPECT_EQ(joined, noticeText(noticePrefix(infoBanner(), nick), text)) << nick << text;
        }
    }
}

TEST(NoticesTest, OwnFormatIsOneBlackArialRun)
{
    // In an order that would show a run kept from the call before.
    for (const int size : {8, 16, 16, 8, 0, 8})
        EXPECT_EQ(warnFormats(size), ownFormat(size)) << size;
}

class NoticeTextTest : public GuardFixture {};

TEST_F(NoticeTextTest, EmptySettingTextLeavesThePrefixAlone)
{
    warnFirst();
    setChecked(SettingKey::banLinks, true);
    setText(SettingKey::linkWarningText, "");
    setText(SettingKey::linkKickText, "");
    // The same message twice, on purpose: the first is warned and the second kicked, which yields
    // one notice of each kind.
    screen("ola", "www.x");
    screen("ola", "www.x");
    ASSERT_EQ(sentMessages().size(), 1);
    EXPECT_EQ(sentMessages().at(0).text, banner + " - ola - ");
    ASSERT_EQ(sentStanzas().size(), 1);
    // The reason is compared after parsing the stanza, so the check concerns the text a reader of
    // the stanza gets and not its XML form.
    EXPECT_EQ(readKick(sentStanzas().at(0)).reason, banner + " - ola - ");
}

TEST_F(NoticeTextTest, EmptyNickPutsTheTwoSeparatorsSideBySide)
{
    warnFirst();
    setChecked(SettingKey::banLinks, true);
    setText(SettingKey::linkWarningText, "no links");
    // An empty nick is still screened and warned like any other sender.
    screen("", "www.x");
    ASSERT_EQ(sentMessages().size(), 1);
    EXPECT_EQ(sentMessages().at(0).text, banner + " -  - no links");
}

} // namespace
