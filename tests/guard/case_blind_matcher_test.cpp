// The one-pass matcher must name exactly the needles that QString's case-blind contains
// finds, needle by needle, in list order, each repeated needle at each of its places,
// whatever the script, and hold memory linear in the needles' length.

#include "tests/support/qt_printers.h"

#include "guard/case_blind_matcher.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <malloc.h>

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
        {"emoji",
         QString::fromUtf8("I ❤️ 🍕 and 😀!"),
         {QString::fromUtf8("🍕"), QString::fromUtf8("😀!"), QString::fromUtf8("🍕 AND"),
          QString::fromUtf8("😁"), QString::fromUtf8("❤")}},
        {"letters outside the BMP in the other case",
         QString::fromUtf8("𐐀𐐁 𞤀"),
         {QString::fromUtf8("𐐨𐐩"), QString::fromUtf8("𐐩 "), QString::fromUtf8("𞤢"),
          QString::fromUtf8("𐐪")}},
        {"a pair's halves as needles",
         units({'a', 0xd801, 0xdc00, 'b'}),
         {units({0xd801}), units({0xdc00}), units({0xdc28}), units({'a', 0xd801}),
          units({0xdc00, 'b'}), units({0xd801, 0xdc28, 'B'})}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(matcherFinds(c.text, c.needles), expectedFinds(c.text, c.needles)) << c.name;
}

TEST(CaseBlindMatcherTest, AnswersAsQStringWhereItsSearchDepartsFromItsFolding)
{
    // A text of 500 units or fewer is searched with a rolling hash: a needle of 45 units
    // or more that opens with a lone low surrogate is found where the text has that
    // unit as the low half of a pair, which the folding does not match.
    QString leadingLowHalf = units({0xdc00}) + QString(70, 'b');
    QString pairThenBs = units({0xd801, 0xdc00}) + QString(70, 'b');
    ASSERT_TRUE(pairThenBs.contains(leadingLowHalf, Qt::CaseInsensitive));
    ASSERT_FALSE((pairThenBs + QString(500, 'c')).contains(leadingLowHalf, Qt::CaseInsensitive));
    // A longer text is searched with Boyer-Moore, whose skip table covers the needle's
    // last 255 units only and folds them as if the needle began there: a cased letter
    // cut at that edge lets the search skip past an occurrence.
    const QString cutAtTheEdge = units({0xd801, 0xdc00}) + QString(254, 'a');
    const QString holdingIt =
        QString(347, 'a') + units({0x4e00}) + QString(252, 'a') + cutAtTheEdge;
    ASSERT_TRUE(holdingIt.contains(cutAtTheEdge, Qt::CaseSensitive));
    ASSERT_FALSE(holdingIt.contains(cutAtTheEdge, Qt::CaseInsensitive));

    const QStringList needles{leadingLowHalf, cutAtTheEdge, "b", leadingLowHalf, "a"};
    const std::vector<QStringView> views(needles.begin(), needles.end());
    const CaseBlindMatcher matcher(views);
    for (const QString &text :
         {pairThenBs, pairThenBs + QString(500, 'c'), units({0xdc00}) + QString(70, 'B'), holdingIt,
          cutAtTheEdge, QString(600, 'x') + cutAtTheEdge, QString(100, 'a') + cutAtTheEdge})
        EXPECT_EQ(matcher.find(text), expectedFinds(text, needles))
            << describe(text, needles).toStdString();
}

TEST(CaseBlindMatcherTest, EveryPairOfLatinUnitsAgreesWithQString)
{
    // Units below U+0250 are looked up in a table, folding included, the rest folded
    // first: the table's edges (U+024F, U+0250), ASCII's ('@', 'A', 'Z', '[', 0x7F), and
    // the Latin letters of Polish and others, each as text and as needle.
    QStringList needles;
    for (ushort n = 0; n <= 0x250; ++n)
        needles << QString(QChar{n});
    const std::vector<QStringView> views(needles.begin(), needles.end());
    const CaseBlindMatcher matcher(views);
    for (ushort t = 0; t <= 0x250; ++t) {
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

TEST(CaseBlindMatcherTest, LongListsOfManyCharactersAgreeWithQString)
{
    // Past the dense rows: thousands of needles over hundreds of symbols, most states
    // keep their edges sorted and a failure link. Texts below and above 500 units, and
    // needles of up to 300, so that both of QString's searches answer.
    std::vector<ushort> alphabet = {'a',    'A',    'k',    0x212a, 0x3a3,  0x3c2,  0x3c3, 0xd801,
                                    0xdc00, 0xdc28, 0xd83d, 0xde00, 0xdf00, 0x4e00, ' '};
    for (ushort cjk = 0x4e01; cjk < 0x4e01 + 300; ++cjk)
        alphabet.push_back(cjk);
    QRandomGenerator random(20270101);
    auto randomText = [&](int length) {
        QString text;
        for (int i = 0; i < length; ++i)
            text += QChar(alphabet[random.bounded(int(alphabet.size()))]);
        return text;
    };
    for (int round = 0; round < 12; ++round) {
        const QString source = randomText(2000);
        QStringList needles;
        for (int n = 0; n < 3000; ++n) {
            const int from = random.bounded(source.size() - 300);
            needles << (random.bounded(3) == 0
                            ? randomText(1 + random.bounded(4))
                            : source.mid(from, 1 + random.bounded(n % 50 ? 6 : 300)));
        }
        const std::vector<QStringView> views(needles.begin(), needles.end());
        const CaseBlindMatcher matcher(views);
        for (int t = 0; t < 10; ++t) {
            const int from = random.bounded(source.size() - 1000);
            const QString text =
                t % 2 ? source.mid(from, 1 + random.bounded(1000)) : randomText(40);
            ASSERT_EQ(matcher.find(text), expectedFinds(text, needles))
                << "round " << round << " text " << t;
        }
    }
}

TEST(CaseBlindMatcherTest, OneMatcherAnswersEachTextAfresh)
{
    // Each needle found in a call is marked so that it is named once; the marks of one
    // call must not reach the next. Needles of every kind: found by the pass, a lone low
    // half found in a pair, one that QString is asked about.
    const QString leadingLowHalf = units({0xdc00}) + QString(70, 'b');
    const QStringList needles{"spam", "eggs", "spam", units({0xdc00}), leadingLowHalf};
    const std::vector<QStringView> views(needles.begin(), needles.end());
    const CaseBlindMatcher matcher(views);
    const QString pair = units({0xd801, 0xdc00});
    for (int call = 0; call < 2; ++call) {
        EXPECT_EQ(matcher.find("SPAM"), (std::vector<int>{0, 2}));
        EXPECT_EQ(matcher.find("clean"), std::vector<int>{});
        EXPECT_EQ(matcher.find("eggs, spam"), (std::vector<int>{0, 1, 2}));
        EXPECT_EQ(matcher.find("eggs"), std::vector<int>{1});
        EXPECT_EQ(matcher.find(pair + QString(70, 'B')), (std::vector<int>{3, 4}));
        EXPECT_EQ(matcher.find(pair), std::vector<int>{3});
        EXPECT_EQ(matcher.find(leadingLowHalf), (std::vector<int>{3, 4}));
        EXPECT_EQ(matcher.find(QString(70, 'b')), std::vector<int>{});
    }
}

TEST(CaseBlindMatcherTest, NoNeedlesFindNothing)
{
    EXPECT_EQ(CaseBlindMatcher().find("anything"), std::vector<int>{});
    EXPECT_EQ(CaseBlindMatcher(std::vector<QStringView>{}).find(""), std::vector<int>{});
}

// What the heap holds now, small blocks and mapped ones; 0 where the allocator is not
// glibc's (the sanitizers').
size_t heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// About `bytes` of UTF-8: words of four CJK ideographs and a blank, the ideographs of
// the basic block, extension A and extension B (as surrogate pairs) taken in turn.
QString cjkKeywordList(int bytes)
{
    std::vector<char32_t> ideographs;
    for (char32_t c = 0x4e00; c <= 0x9fff; ++c)
        ideographs.push_back(c);
    for (char32_t c = 0x3400; c <= 0x4dbf; ++c)
        ideographs.push_back(c);
    QRandomGenerator random(1);
    QString list;
    int utf8 = 0;
    for (int next = 0; utf8 < bytes; ++next) {
        // The last of every eighth word from extension B, outside the BMP.
        const char32_t c = next % 32 == 31 ? 0x20000 + random.bounded(42720)
                                           : ideographs[random.bounded(int(ideographs.size()))];
        list += QString::fromUcs4(&c, 1);
        utf8 += c < 0x10000 ? 3 : 4;
        if (next % 4 == 3) {
            list += QLatin1Char(' ');
            ++utf8;
        }
    }
    return list;
}

TEST(CaseBlindMatcherTest, AMegabyteOfCjkWordsTakesMemoryLinearInItsLength)
{
    // Tens of bytes per unit of the words whatever the script, beyond the dense rows'
    // fixed allowance: a table of every state by every distinct character would take
    // hundreds of gigabytes here.
    const QString list = cjkKeywordList(1 << 20);
    const QStringList words = list.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    size_t units = 0;
    for (const QString &word : words)
        units += size_t(word.size());
    const size_t bound = 48 * units + (size_t(1) << 20);

    const std::vector<QStringView> views(words.begin(), words.end());
    const size_t heapBefore = heapInUse();
    const CaseBlindMatcher matcher(views);
    const size_t heapAfter = heapInUse();
    EXPECT_LE(matcher.memoryBytes(), bound) << units << " units";
    EXPECT_LE(heapAfter - std::min(heapAfter, heapBefore), bound) << units << " units";

    const QString text =
        QStringLiteral("x") + words.at(7) + words.at(words.size() / 2) + words.last().left(3);
    EXPECT_EQ(matcher.find(text), expectedFinds(text, words));
}

} // namespace
