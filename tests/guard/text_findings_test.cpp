// The one pass over a message text must find what the rules' plain searches find, word
// by word, and the list compiled for one settings text must never answer for another.

#include "tests/guard/guard_fixture.h"

#include "guard/font_size_rule.h"
#include "guard/keyword_rule.h"
#include "guard/link_rules.h"
#include "guard/text_findings.h"
#include "plugin/kestrix_plugin.h"
#include "services/settings_keys.h"

#include <QRandomGenerator>

#include <algorithm>
#include <iterator>

namespace {

std::vector<int> plainKeywordSearch(const QString &text, const QString &list)
{
    std::vector<int> found;
    const QStringList words = SplitKeywords(list);
    for (int index = 0; index < words.size(); ++index) {
        if (text.contains(words.at(index), Qt::CaseInsensitive))
            found.push_back(index);
    }
    return found;
}

void expectPlainAnswers(const QString &text, const QString &list)
{
    const TextFindings findings = findInText(text, list);
    EXPECT_EQ(findings.keywords, plainKeywordSearch(text, list))
        << text.toStdString() << " / " << list.toStdString();
    const bool plainLink =
        std::any_of(std::begin(LinkMarkers), std::end(LinkMarkers), [&text](QLatin1String marker) {
            return text.contains(marker, Qt::CaseInsensitive);
        });
    EXPECT_EQ(findings.link, plainLink) << text.toStdString();
    EXPECT_EQ(ContainsLink(text), plainLink) << text.toStdString();
    EXPECT_EQ(findings.systemMarker, text.contains(systemMarker(), Qt::CaseInsensitive))
        << text.toStdString();
}

TEST(TextFindingsTest, RandomListsAndTextsAnswerAsThePlainSearches)
{
    // Pieces that overlap the markers and one another, in several scripts and cases.
    const QStringList pieces = {"www.",       "WWW",       "http://",
                                "HTTPS:/",    "ftp://",    "/",
                                "czat",       ".example",  "/regulamin-czat.html",
                                "a",          "Ab",        "ż",
                                "ŻÓŁW",       "żółw",      "Σ",
                                "ς",          "ß",         "ss",
                                "K",          "\u212a",    " ",
                                "\t",         "\u00a0",    ",",
                                "\U00010400", "\U00010428"};
    QRandomGenerator random(2026);
    auto randomText = [&](int pieceCount) {
        QString text;
        for (int n = random.bounded(pieceCount + 1); n > 0; --n)
            text += pieces.at(random.bounded(pieces.size()));
        return text;
    };
    for (int round = 0; round < 3000; ++round)
        expectPlainAnswers(randomText(12), randomText(16));
}

TEST(TextFindingsTest, ChangedListAnswersFromTheNextCall)
{
    QString list = QStringLiteral("spam eggs ");
    EXPECT_EQ(findInText("SPAM", list).keywords, std::vector<int>{0});
    // Changed in place: the string detaches from the one compiled.
    list.replace(0, 5, QStringLiteral("ham "));
    EXPECT_EQ(findInText("SPAM", list).keywords, std::vector<int>{});
    EXPECT_EQ(findInText("ham and eggs", list).keywords, (std::vector<int>{0, 1}));
    // An equal text in a string of its own answers as the first.
    const QString equal = QString::fromUtf8("ham eggs  ").left(9);
    ASSERT_FALSE(equal.isSharedWith(list));
    ASSERT_EQ(equal, list);
    EXPECT_EQ(findInText("ham and eggs", equal).keywords, (std::vector<int>{0, 1}));
    EXPECT_EQ(findInText("spam", QString()).keywords, std::vector<int>{});
    EXPECT_EQ(findInText("ham", list).keywords, std::vector<int>{0});
}

class TextFindingsRunTest : public GuardFixture {};

TEST_F(TextFindingsRunTest, SettingsChangeAppliesToTheVeryNextMessage)
{
    setChecked(SettingKey::banKeywords, true);
    const QString list = QStringLiteral("spam eggs ");
    setText(SettingKey::keywordList, list);
    screen("ola", "spam");
    EXPECT_EQ(sentStanzas().size(), 1);
    setText(SettingKey::keywordList, "eggs ");
    sent.clear();
    screen("ola", "spam");
    EXPECT_TRUE(sent.isEmpty());
    // The first text again, in a string of its own.
    setText(SettingKey::keywordList, QString(list.constData(), list.size()));
    screen("ola", "spam and eggs");
    EXPECT_EQ(sentStanzas().size(), 2);
}

TEST_F(TextFindingsRunTest, ReloadedPluginJudgesByItsOwnSettings)
{
    setChecked(SettingKey::banKeywords, true);
    setText(SettingKey::keywordList, "spam ");
    screen("ola", "spam");
    ASSERT_EQ(sentStanzas().size(), 1);

    // Unloaded and started again in the same process: the settings are the initial ones.
    for (int reload = 0; reload < 2; ++reload) {
        kestrixPlugin.unloadPlugin();
        HostPlay::resetPlugin();
        setText(SettingKey::rooms, "lobby");
        ASSERT_TRUE(start());
        sent.clear();
        setChecked(SettingKey::banKeywords, true);
        screen("ola", "spam");
        EXPECT_TRUE(sent.isEmpty()) << "reload " << reload;
        setText(SettingKey::keywordList, reload == 0 ? "eggs " : "spam ");
        screen("ola", "spam eggs");
        EXPECT_EQ(sentStanzas().size(), 1) << "reload " << reload;
    }
}

} // namespace
