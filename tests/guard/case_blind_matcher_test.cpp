// The one-pass matcher must name exactly the needles that QString's case-blind contains
// finds, needle by needle, in list order, each repeated needle at each of its places.

#include "tests/support/qt_printers.h"

#include "guard/case_blind_matcher.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <vector>

namespace {

QString units(std::initializer_list<ushort> codes)
{
    QString text;
    for (ushort code : codes)
        text += QChar(code);
    return text;
}

std::vector<int> expectedFinds(const QString &text, const QStringList &needles)
{
    std::vector<int> found;
    for (int index = 0; index < needles.size(); ++index) {
        if (text.contains(needles.at(index), Qt::CaseInsensitive))
            found.push_back(index);
    }
    return found;
}

std::vector<int> matcherFinds(const QString &text, const QStringList &needles)
{
    std::vector<QStringView> views(needles.begin(), needles.end());
    return CaseBlindMatcher(views).find(text);
}

QString describe(const QString &text, const QStringList &needles)
{
    QStringList codes;
    for (const QChar c : text)
        codes << QString::number(c.unicode(), 16);
    return QStringLiteral("text [%1] needles [%2]").arg(codes.join(' '), needles.join(" | "));
}

TEST(CaseBlindMatcherTest, FindsWhatQStringFindsNeedleByNeedle)
{
    const struct {
        const char *name;
        QString text;
        QStringList needles;
    } cases[] = {
        {"ASCII case", "Buy VIAGRA now", {"viagra", "NOW", "buy now"}},
        {"Polish letters",
         QString::fromUtf8("ZAŻÓŁĆ gęślą jaźń"),
         {QString::fromUtf8("żółć"), QString::fromUtf8("GĘŚLĄ"), QString::fromUtf8("jazn")}},
        {"other scripts",
         QString::fromUtf8("Привет ΟΔΟΣ שלום 你好"),
         {QString::fromUtf8("привет"), QString::fromUtf8("οδος"), QString::fromUtf8("שלום"),
          QString::fromUtf8("好"), QString::fromUtf8("οδοσ")}},
        {"overlapping and nested", "abcabd", {"abc", "bca", "b", "cab", "abd", "abcabd", "abce"}},
        {"a needle that is a suffix of another", "xxsuffix", {"suffix", "fix", "x", "uffi"}},
        {"a needle listed twice", "spam and eggs", {"spam", "ham", "SPAM", "eggs", "spam"}},
        {"punctuation", "see: www.example.com!", {"www.", ":", "!", "com!", ".", "?"}},
        {"empty and one-character needles", "a", {"", "a", "A", "b", ""}},
        {"empty text", "", {"", "a"}},
        {"needle longer than the text", "ab", {"abc", "ab"}},
        {"Kelvin sign and long s", units({0x212a, 'm', 0x17f, 't'}), {"km", "ST", "k"}},
        {"dotted and dotless i", units({0x130, 'I'}), {"i", units({0x131}), units({0x130})}},
        {"sharp s", QString::fromUtf8("STRAßE ẞ"), {"strasse", QString::fromUtf8("ß")}},
        {"capital sharp s", units({0x1e9e}), {units({0xdf}), "ss"}},
        {"final sigma",
         QString::fromUtf8("ΟΔΟΣ"),
         {QString::fromUtf8("οδος"), QString::fromUtf8("ς")}},
        {"full-width letters", QString::fromUtf8("ＡＢＣ"), {QString::fromUtf8("ａｂｃ")}},
        {"surrogate pairs",
         units({'x', 0xd801, 0xdc00, 'y'}),
         {units({0xd801, 0xdc28}), units({0xd801, 0xdc00}), "xy", units({0xdc00, 'Y'})}},
        {"lone surrogates",
         units({'a', 0xd800, 'B', 0xdc00}),
         {"b", "ab", units({0xd800}), units({'A', 0xdc00})}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(matcherFinds(c.text, c.needles), expectedFinds(c.text, c.needles)) << c.name;
}

TEST(CaseBlindMatcherTest, EveryPairOfLatinOneUnitsAgreesWithQString)
{
    // ASCII is folded apart from the rest: its edges ('@', 'A', 'Z', '[', 0x7F, 0x80)
    // and the Latin-1 letters above it, each as text and as needle.
    QStringList needles;
    for (ushort n = 0; n <= 0xff; ++n)
        needles << QString(QChar{n});
    const std::vector<QStringView> views(needles.begin(), needles.end());
    const CaseBlindMatcher matcher(views);
    for (ushort t = 0; t <= 0xff; ++t) {
        const QString text(QChar{t});
        ASSERT_EQ(matcher.find(text), expectedFinds(text, needles)) << "text U+" << std::hex << t;
    }
}

TEST(CaseBlindMatcherTest, RandomTextsAndListsAgreeWithQString)
{
    // Letters whose folding is unusual, Polish and other scripts, punctuation, blanks,
    // surrogate pairs and lone surrogates; a small alphabet so that needles overlap.
    const ushort alphabet[] = {'a',   'B',   'k',   'K',    's',    'S',    'i',    'I',    '.',
                               '/',   ' ',   ':',   0x212a, 0x17f,  0x130,  0x131,  0xdf,   0x1e9e,
                               0x3a3, 0x3c3, 0x3c2, 0x141,  0x142,  0x105,  0x104,  0x17c,  0x17b,
                               0x416, 0x436, 0x5d0, 0x4e00, 0xd801, 0xdc00, 0xdc28, 0xff21, 0xff41};
    QRandomGenerator random(20261222);
    auto randomText = [&](int maxLength) {
        QString text;
        const int length = random.bounded(maxLength + 1);
        for (int i = 0; i < length; ++i)
            text += QChar(alphabet[random.bounded(int(std::size(alphabet)))]);
        return text;
    };
    auto changeCase = [&](QString text) {
        for (QChar &c : text)
            c = random.bounded(2) ? c.toUpper() : c.toLower();
        return text;
    };
    for (int round = 0; round < 20000; ++round) {
        const QString text = randomText(80);
        QStringList needles;
        const int count = random.bounded(12);
        for (int n = 0; n < count; ++n) {
            const int kind = random.bounded(4);
            if (kind == 0 && !text.isEmpty()) {
                const int from = random.bounded(text.size());
                needles << changeCase(text.mid(from, 1 + random.bounded(6)));
            } else if (kind == 1 && !needles.isEmpty()) {
                needles << needles.at(random.bounded(needles.size()));
            } else {
                needles << randomText(4);
            }
        }
        ASSERT_EQ(matcherFinds(text, needles), expectedFinds(text, needles))
            << describe(text, needles).toStdString();
    }
}

TEST(CaseBlindMatcherTest, OneMatcherAnswersEachTextAfresh)
{
    const QStringList needles{"spam", "eggs", "spam"};
    const std::vector<QStringView> views(needles.begin(), needles.end());
    const CaseBlindMatcher matcher(views);
    EXPECT_EQ(matcher.find("SPAM"), (std::vector<int>{0, 2}));
    EXPECT_EQ(matcher.find("clean"), std::vector<int>{});
    EXPECT_EQ(matcher.find("eggs, spam"), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(matcher.find("eggs"), std::vector<int>{1});
}

TEST(CaseBlindMatcherTest, NoNeedlesFindNothing)
{
    EXPECT_EQ(CaseBlindMatcher().find("anything"), std::vector<int>{});
    EXPECT_EQ(CaseBlindMatcher(std::vector<QStringView>{}).find(""), std::vector<int>{});
}

} // namespace
