// The words of the keyword list: split at white space only, by a definition of white
// space that is not Qt's.

#include "tests/support/qt_printers.h"

#include "list_text/keyword_words.h"

#include <gtest/gtest.h>

namespace {

// Builds texts in which one chosen character stands between two words and compares the words
// SplitKeywords returns with an expected list. forEachKeyword is then run over a text with mixed
// blanks, to show that it yields the words in order as views into that text. Passing the separator
// as a code unit keeps invisible characters readable in the case table.
QString withChar(const char *before, char16_t c, const char *after)
{
    return QString(before) + QChar(c) + after;
}

TEST(KeywordWordsTest, SplitKeywordsSeparatesAtWhiteSpaceOnly)
{
    // U+0085 shows the difference from Qt: QChar::isSpace counts it as a space, yet here "a",
    // U+0085, "b" must stay one word. The neighbours of the range from tab to carriage return,
    // U+0008 and U+000E, pin both its ends.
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

TEST(KeywordWordsTest, ForEachKeywordVisitsTheWordsInPlace)
{
    const QString text = QStringLiteral(" spam\teggs  spam");
    QStringList visited;
    forEachKeyword(text, [&](QStringView word) {
        // A view into the text itself, not a copy.
        EXPECT_GE(word.data(), text.constData());
        // The end may equal the end of the text, since the last "spam" runs up to it.
        EXPECT_LE(word.data() + word.size(), text.constData() + text.size());
        visited << word.toString();
    });
    // The second "spam" is visited again, and the double blank before it yields no empty word.
    EXPECT_EQ(visited, (QStringList{"spam", "eggs", "spam"}));
}

} // namespace
