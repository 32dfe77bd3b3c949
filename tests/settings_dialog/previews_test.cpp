// The previews show the pieces the plug-in's own code makes of the two list texts, and
// follow each change of the text at once.

#include "tests/settings_dialog/dialog_fixture.h"

#include "settings_dialog/settings_form.h"
#include "settings_dialog/settings_window.h"
#include "settings_dialog/word_preview.h"

#include "registers/gate_checks.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

namespace {

using PreviewTest = DialogTest;

QStringList words(std::initializer_list<const char16_t *> list)
{
    QStringList result;
    for (const char16_t *word : list)
        result << QString::fromUtf16(word);
    return result;
}

TEST_F(PreviewTest, ShowsTheWordsTheKeywordRuleLooksFor)
{
    static const struct {
        const char16_t *text;
        QStringList words;
    } cases[] = {
        {u"", {}},
        {u" \t\n ", {}},
        {u"spam eggs ", words({u"spam", u"eggs"})},
        {u"  spam\t\teggs\n\nham\r\n", words({u"spam", u"eggs", u"ham"})},
        // The no-break space, the ideographic space and the line separator end a word;
        // U+0085 (next line), which Qt counts as a space, does not.
        {u"a\u00a0b\u3000c\u2028d e\u0085f ", words({u"a", u"b", u"c", u"d", u"e\u0085f"})},
        {u"spam, eggs. ", words({u"spam,", u"eggs."})},
        {u"dup dup ", words({u"dup", u"dup"})},
    };
    SettingsWindow window(plugin());
    auto *edit = input<QPlainTextEdit>(window, "list_keywords");
    ASSERT_NE(edit, nullptr);
    for (const auto &testCase : cases) {
        const QString text = QString::fromUtf16(testCase.text);
        SCOPED_TRACE(text.toStdString());
        edit->setPlainText(text);
        EXPECT_EQ(window.form()->keywordPreview()->words(), testCase.words);
    }
}

TEST_F(PreviewTest, FollowsTheKeywordListAsItIsTyped)
{
    SettingsWindow window(plugin());
    auto *edit = input<QPlainTextEdit>(window, "list_keywords");
    ASSERT_NE(edit, nullptr);
    const WordPreview *preview = window.form()->keywordPreview();
    EXPECT_TRUE(preview->words().isEmpty());
    EXPECT_TRUE(preview->text().contains(QStringLiteral("finds nothing")));
    QTest::keyClicks(edit, QStringLiteral("kasyno"));
    QTest::keyClick(edit, Qt::Key_Return);
    QTest::keyClicks(edit, QStringLiteral("reklama "));
    EXPECT_EQ(preview->words(), words({u"kasyno", u"reklama"}));
    EXPECT_TRUE(preview->text().contains(QStringLiteral("kasyno")));
}

TEST_F(PreviewTest, ShowsTheRoomNamesTheGateComparesWith)
{
    static const struct {
        const char16_t *text;
        QStringList names;
    } cases[] = {
        {u"", {}},
        {u",, ,", {}},
        {u"lobby2,chess", words({u"lobby2", u"chess"})},
        {u" lobby , chess ,", words({u"lobby", u"chess"})},
        {u"Lobby,my room", words({u"Lobby", u"my room"})},
    };
    SettingsWindow window(plugin());
    auto *edit = input<QLineEdit>(window, "rooms");
    ASSERT_NE(edit, nullptr);
    for (const auto &testCase : cases) {
        const QString text = QString::fromUtf16(testCase.text);
        SCOPED_TRACE(text.toStdString());
        edit->setText(text);
        const QStringList shown = window.form()->roomPreview()->words();
        EXPECT_EQ(shown, testCase.names);
        // Each room shown is one the gate guards.
        for (const QString &name : shown)
            EXPECT_TRUE(check_r(name, text)) << name.toStdString();
    }
}

TEST_F(PreviewTest, MakesInvisibleCharactersVisibleAndShortensALongList)
{
    WordPreview preview(QStringLiteral("Words (%n):"), QStringLiteral("none"));
    preview.setWords({QString::fromUtf16(u"e\u0085f")});
    EXPECT_TRUE(preview.text().contains(QStringLiteral("U+0085"))) << preview.text().toStdString();

    QStringList many;
    for (int index = 0; index < 1000; ++index)
        many << QStringLiteral("w%1").arg(index);
    preview.setWords(many);
    EXPECT_EQ(preview.words().size(), 1000);
    EXPECT_TRUE(preview.text().contains(QStringLiteral("Words (1000):")));
    EXPECT_TRUE(preview.text().contains(QStringLiteral("and 800 more")));
    EXPECT_FALSE(preview.text().contains(QStringLiteral("w200")));
}

} // namespace
