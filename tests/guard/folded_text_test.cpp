// The rules' case-blind search over a text folded once must answer exactly as QString's
// own case-blind contains does.

#include "tests/support/qt_printers.h"

#include "guard/folded_text.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

namespace {

QString units(std::initializer_list<ushort> codes)
{
    QString text;
    for (ushort code : codes)
        text += QChar(code);
    return text;
}

bool foldedContains(const QString &text, const QString &needle)
{
    return FoldedText(text).contains(FoldedText(needle));
}

TEST(FoldedTextTest, AnswersAsQStringCaseBlindContains)
{
    const struct {
        const char *name;
        QString text;
        QString needle;
    } cases[] = {
        {"ASCII case", "Buy VIAGRA now", "viagra"},
        {"Polish letters", QString::fromUtf8("ZAŻÓŁĆ gęślą"), QString::fromUtf8("żółć")},
        {"Kelvin sign", units({0x212a, 'm'}), "km"},
        {"long s", units({0x17f, 't'}), "ST"},
        {"dotted capital I", units({0x130}), "i"},
        {"dotless i", "I", units({0x131})},
        {"sharp s", QString::fromUtf8("STRAßE"), "strasse"},
        {"capital sharp s", units({0x1e9e}), units({0xdf})},
        {"final sigma", QString::fromUtf8("ΟΔΟΣ"), QString::fromUtf8("οδος")},
        {"full-width letters", QString::fromUtf8("ＡＢＣ"), QString::fromUtf8("ａｂｃ")},
        {"Deseret pair", units({0xd801, 0xdc00}), units({0xd801, 0xdc28})},
        {"lone surrogate in the text", units({'a', 0xd800, 'B'}), "b"},
        {"lone surrogate in the needle", units({'a', 0xdc00}), units({'A', 0xdc00})},
        {"empty needle", "text", ""},
        {"empty text", "", "x"},
        {"needle longer than the text", "ab", "abc"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(foldedContains(c.text, c.needle), c.text.contains(c.needle, Qt::CaseInsensitive))
            << c.name;
    }
}

TEST(FoldedTextTest, EveryPairOfLatinOneUnitsAnswersAsQStringCaseBlindContains)
{
    // ASCII is folded apart from the rest: its edges ('@', 'A', 'Z', '[', 0x7F, 0x80)
    // and the Latin-1 letters above it, each as text and as needle.
    for (ushort t = 0; t <= 0xff; ++t) {
        const QString text(QChar{t});
        const FoldedText folded(text);
        for (ushort n = 0; n <= 0xff; ++n) {
            const QString needle(QChar{n});
            ASSERT_EQ(folded.contains(FoldedText(needle)),
                      text.contains(needle, Qt::CaseInsensitive))
                << "text U+" << std::hex << t << " needle U+" << n;
        }
    }
}

TEST(FoldedTextTest, PartOfAListIsSearchedAsItselfAlone)
{
    const FoldedText text(QString::fromUtf8("Buy SPAM and ŻÓŁĆ at WWW.x"));
    const struct {
        int position;
        int length;
        const char *word;
        bool found;
    } cases[] = {
        {0, 4, "spam", true},       {5, 4, "EGGS", false},
        {10, 4, "żółć", true},      {15, 4, "www.", true},
        {0, 9, "spam EGGS", false}, {12, 2, "łć", true}, // a part that starts inside a word
        {0, 0, "", true},
    };
    auto partsOfACopy = [] {
        // The list the parts come from is a copy, and the original is gone.
        const FoldedText original(QString::fromUtf8("spam EGGS żółć www."));
        return FoldedText(original);
    };
    const FoldedText list = partsOfACopy();
    for (const auto &c : cases) {
        const FoldedText::Part word = list.part(c.position, c.length);
        EXPECT_EQ(word.text(), QString::fromUtf8(c.word)) << c.word;
        EXPECT_EQ(text.contains(word), c.found) << c.word;
    }
}

TEST(FoldedTextTest, RandomTextsAnswerAsQStringCaseBlindContains)
{
    // Letters whose case folding is unusual, mixed with plain ones and surrogates.
    const ushort alphabet[] = {'a',   'B',    'k',    'K',    's',    'S',    'i',   'I',   0x212a,
                               0x17f, 0x130,  0x131,  0xdf,   0x1e9e, 0x3a3,  0x3c3, 0x3c2, 0x141,
                               0x142, 0xd801, 0xdc00, 0xdc28, 0xff21, 0xff41, ' '};
    QRandomGenerator random(20261222);
    auto randomText = [&](int maxLength) {
        QString text;
        const int length = random.bounded(maxLength + 1);
        for (int i = 0; i < length; ++i)
            text += QChar(alphabet[random.bounded(int(std::size(alphabet)))]);
        return text;
    };
    for (int round = 0; round < 20000; ++round) {
        const QString text = randomText(12);
        QString needle = randomText(3);
        if (round % 2 == 0 && !text.isEmpty()) {
            // Half of the needles are cut from the text, with their case changed.
            const int from = random.bounded(text.size());
            needle = text.mid(from, 1 + random.bounded(3)).toUpper();
        }
        ASSERT_EQ(foldedContains(text, needle), text.contains(needle, Qt::CaseInsensitive))
            << "text " << text.toStdString() << " needle " << needle.toStdString();
    }
}

} // namespace
