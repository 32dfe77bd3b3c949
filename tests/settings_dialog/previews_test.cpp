// The previews show the pieces the plug-in's own code makes of the two list texts, and
// follow each change of the text at once. What they show is checked against the loaded
// plug-in itself: the same texts replayed through vesk-host draw a kick for each word
// shown, and in each room shown.

#include "tests/settings_dialog/dialog_fixture.h"

#include "settings_dialog/field_editor.h"
#include "settings_dialog/settings_form.h"
#include "settings_dialog/settings_window.h"
#include "settings_dialog/word_preview.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMap>
#include <QPlainTextEdit>
#include <QTest>

namespace {

QStringList words(std::initializer_list<const char16_t *> list)
{
    QStringList result;
    for (const char16_t *word : list)
        result << QString::fromUtf16(word);
    return result;
}

// Settings that kick for every word of `keywordList` that a message in one of `rooms`
// holds; with no warnings, every word found is one kick.
QJsonObject kickingSettings(const QString &rooms, const QString &keywordList)
{
    return {
        {QStringLiteral("type"), QStringLiteral("settings")},
        {QStringLiteral("values"), QJsonObject{{QStringLiteral("rooms"), rooms},
                                               {QStringLiteral("ban_keywords"), true},
                                               {QStringLiteral("list_keywords"), keywordList}}}};
}

class PreviewTest : public DialogTest {
protected:
    // Adds `event` to the transcript; its line number.
    int addEvent(const QJsonObject &event)
    {
        m_transcript += QJsonDocument(event).toJson(QJsonDocument::Compact) + '\n';
        return ++m_lines;
    }
    int say(const QString &room, const QString &text)
    {
        return addEvent({{QStringLiteral("type"), QStringLiteral("message")},
                         {QStringLiteral("room"), room},
                         {QStringLiteral("nick"), QStringLiteral("ola")},
                         {QStringLiteral("text"), text}});
    }

    // Replays the transcript through vesk-host with the plug-in the dialog loaded: the
    // rooms of the kicks it sent, by the transcript line that caused them.
    QMap<int, QStringList> replayedKicks()
    {
        const ProgramRun host =
            run(QStringLiteral("vesk-host"),
                {QStringLiteral("run"), QStringLiteral("--output"), QStringLiteral("jsonl"),
                 QStringLiteral("--plugin"), pluginFile(),
                 writeFile(QStringLiteral("previews.jsonl"), m_transcript)});
        EXPECT_EQ(host.exitCode, 0) << host.err.constData();
        QMap<int, QStringList> kicks;
        for (const QByteArray &line : host.out.split('\n')) {
            const QJsonObject call = QJsonDocument::fromJson(line).object();
            if (call.contains(QStringLiteral("kick"))) {
                kicks[call.value(QStringLiteral("line")).toInt()].append(
                    call.value(QStringLiteral("kick"))
                        .toObject()
                        .value(QStringLiteral("room"))
                        .toString());
            }
        }
        return kicks;
    }

private:
    QByteArray m_transcript;
    int m_lines = 0;
};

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

TEST_F(PreviewTest, ShowsTheWordsTheLoadedPluginKicksFor)
{
    // Each word of the list that a message holds is one kick. The list itself holds
    // every word the plug-in makes of it; the words shown, one a line, hold each word
    // shown and none that would join two of them.
    static const char16_t *const lists[] = {
        u"",
        u"spam eggs ",
        u"  spam\t\teggs\n\nham\r\n",
        u"a\u00a0b\u3000c\u2028d e\u0085f ",
        u"x\u200by\u001fz\u2029w ",
        u"spam, eggs. dup dup ",
    };
    SettingsWindow window(plugin());
    auto *edit = input<QPlainTextEdit>(window, "list_keywords");
    ASSERT_NE(edit, nullptr);
    struct Replayed {
        QString list;
        QStringList shown;
        int listLine;
        int wordsLine;
    };
    QList<Replayed> replayed;
    for (const char16_t *list : lists) {
        edit->setPlainText(QString::fromUtf16(list));
        const QString text = window.form()->editor(QStringLiteral("list_keywords"))->text();
        const QStringList shown = window.form()->keywordPreview()->words();
        addEvent(kickingSettings(QStringLiteral("lobby"), text));
        const int listLine = say(QStringLiteral("lobby"), text);
        const int wordsLine = say(QStringLiteral("lobby"), shown.join(QLatin1Char('\n')));
        replayed.append({text, shown, listLine, wordsLine});
    }
    const QMap<int, QStringList> kicks = replayedKicks();
    for (const Replayed &replay : replayed) {
        SCOPED_TRACE(replay.list.toStdString());
        EXPECT_EQ(kicks.value(replay.listLine).size(), replay.shown.size());
        EXPECT_EQ(kicks.value(replay.wordsLine).size(), replay.shown.size());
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
    // Each room shown is one the loaded plug-in guards, and the pieces of the text
    // around the names shown (untrimmed, another letter case, the whole) are not.
    struct Replayed {
        QString text;
        QStringList shown;
        QMap<int, QString> roomByLine;
    };
    QList<Replayed> replayed;
    for (const auto &testCase : cases) {
        const QString text = QString::fromUtf16(testCase.text);
        SCOPED_TRACE(text.toStdString());
        edit->setText(text);
        const QStringList shown = window.form()->roomPreview()->words();
        EXPECT_EQ(shown, testCase.names);

        QStringList rooms = shown;
        for (const QString &name : shown)
            rooms << name.toLower() << name.toUpper();
        rooms << text.split(QLatin1Char(',')) << text;
        rooms.removeAll(QString());
        rooms.removeDuplicates();
        addEvent(kickingSettings(window.form()->editor(QStringLiteral("rooms"))->text(),
                                 QStringLiteral("spam")));
        Replayed replay{text, shown, {}};
        for (const QString &room : rooms)
            replay.roomByLine.insert(say(room, QStringLiteral("spam")), room);
        replayed.append(replay);
    }
    const QMap<int, QStringList> kicks = replayedKicks();
    for (const Replayed &replay : replayed) {
        SCOPED_TRACE(replay.text.toStdString());
        for (auto room = replay.roomByLine.cbegin(); room != replay.roomByLine.cend(); ++room) {
            const QStringList expected =
                replay.shown.contains(room.value()) ? QStringList{room.value()} : QStringList();
            EXPECT_EQ(kicks.value(room.key()), expected)
                << "room '" << room.value().toStdString() << "'";
        }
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
