// One guarded, clean room message against a long keyword list in one kind of script,
// beside its floor: CJK words, Polish words, and words that mix scripts (Latin,
// Cyrillic, Greek, Hangul, CJK, Deseret and emoji, the last two outside the Basic
// Multilingual Plane). Every rule is on, warnings first; the message is written in the
// list's own characters but holds none of its words. The label gives what the plug-in's
// heap grew by when it compiled the list, in all and per code unit of the list's words.
//
// The floor is that of a clean message with the same list (bench/message_floor.h). A
// clean message's log bytes do not depend on the list or the text; that they equal
// those of the message whose floor floor_bench.cpp writes out and checks at start-up is
// checked here before the clock runs.

#include "bench/bench_host.h"
#include "bench/message_floor.h"

#include "list_text/keyword_words.h"
#include "services/diagnostic_log.h"
#include "services/settings_keys.h"

#include <QFile>
#include <QMap>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace {

enum class Script { Cjk, Polish, Mixed };

// splitmix64: the same lists and messages in every run.
class Draw {
public:
    explicit Draw(quint64 seed)
        : m_state(seed)
    {}
    quint32 below(quint32 bound)
    {
        m_state += 0x9e3779b97f4a7c15ull;
        quint64 z = m_state;
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return quint32((z ^ (z >> 31)) % bound);
    }

private:
    quint64 m_state;
};

void append(QString &text, char32_t code)
{
    if (code < 0x10000) {
        text += QChar(char16_t(code));
    } else {
        text += QChar(QChar::highSurrogate(code));
        text += QChar(QChar::lowSurrogate(code));
    }
}

// One character of a script, capitals included where the script has them.
char32_t polishLetter(Draw &draw)
{
    static const QString letters = QString::fromUtf8("aąbcćdeęfghijklłmnńoóprsśtuwyzźż"
                                                     "AĄBCĆDEĘFGHIJKLŁMNŃOÓPRSŚTUWYZŹŻ");
    return letters.at(int(draw.below(quint32(letters.size())))).unicode();
}

char32_t cjkCharacter(Draw &draw) { return 0x4e00 + draw.below(0x9fff - 0x4e00 + 1); }

char32_t mixedCharacter(Draw &draw)
{
    switch (draw.below(7)) {
    case 0:
        return polishLetter(draw);
    case 1:
        return 0x410 + draw.below(64); // Cyrillic А to я
    case 2:
        return 0x391 + draw.below(49); // Greek Α to ω, final sigma among them
    case 3:
        return 0xac00 + draw.below(11172); // Hangul syllables
    case 4:
        return cjkCharacter(draw);
    case 5:
        return 0x10400 + draw.below(80); // Deseret, capitals and small letters
    default:
        return 0x1f300 + draw.below(0x1f64f - 0x1f300 + 1); // pictographs and faces
    }
}

char32_t character(Script script, Draw &draw)
{
    switch (script) {
    case Script::Cjk:
        return cjkCharacter(draw);
    case Script::Polish:
        return polishLetter(draw);
    case Script::Mixed:
        break;
    }
    return mixedCharacter(draw);
}

// Lengths in characters that make a chance occurrence in a message all but impossible.
int wordLength(Script script, Draw &draw)
{
    switch (script) {
    case Script::Cjk:
        return 3 + int(draw.below(3));
    case Script::Polish:
        return 7 + int(draw.below(5));
    case Script::Mixed:
        break;
    }
    return 4 + int(draw.below(4));
}

const char *scriptName(Script script)
{
    switch (script) {
    case Script::Cjk:
        return "CJK";
    case Script::Polish:
        return "Polish";
    case Script::Mixed:
        break;
    }
    return "mixed";
}

// The settings text: `count` words, each followed by a blank.
const QString &keywordList(Script script, int count)
{
    static QMap<QPair<int, int>, QString> made;
    QString &list = made[qMakePair(int(script), count)];
    if (list.isEmpty()) {
        Draw draw(quint64(count) * 31 + quint64(script));
        for (int n = 0; n < count; ++n) {
            for (int c = wordLength(script, draw); c > 0; --c)
                append(list, character(script, draw));
            list += QLatin1Char(' ');
        }
    }
    return list;
}

// A message of `length` code units in the list's characters, words of five to nine
// characters between blanks, that holds none of the list's words.
const QString &cleanMessage(Script script, int keywords, int length)
{
    static QMap<QPair<int, QPair<int, int>>, QString> made;
    QString &text = made[qMakePair(int(script), qMakePair(keywords, length))];
    const QStringList words =
        text.isEmpty() ? SplitKeywords(keywordList(script, keywords)) : QStringList();
    for (quint64 seed = 1; text.isEmpty(); ++seed) {
        Draw draw(seed * 1000003 + quint64(length));
        QString candidate;
        while (candidate.size() < length) {
            for (int c = 5 + int(draw.below(5)); c > 0; --c)
                append(candidate, character(script, draw));
            candidate += QLatin1Char(' ');
        }
        candidate.truncate(length);
        if (candidate.at(length - 1).isHighSurrogate())
            candidate[length - 1] = QLatin1Char(' ');
        bool clean = true;
        for (const QString &word : words)
            clean = clean && !candidate.contains(word, Qt::CaseInsensitive);
        if (clean)
            text = candidate;
    }
    return text;
}

size_t heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// The host with every rule on and `keywords` listed, the list compiled by a first
// message; returns what the heap grew by while the plug-in compiled it. A message with
// no list goes first, so that a list compiled before is let go before the count.
size_t guardWithCompiledList(BenchHost &host, const QString &keywords, const QString &text)
{
    host.reset();
    host.guardWithEveryRule(QString());
    QList<VeskArg> args = host.message(QStringLiteral("lobby"), QStringLiteral("ola"), text);
    host.deliver(args);
    host.setText(SettingKey::keywordList, keywords);
    const size_t before = heapInUse();
    host.deliver(args);
    const size_t after = heapInUse();
    return after > before ? after - before : 0;
}

int listUnits(const QString &keywords)
{
    int units = 0;
    forEachKeyword(keywords, [&units](QStringView word) { units += int(word.size()); });
    return units;
}

void BM_KeywordScripts(benchmark::State &state, Script script)
{
    const int keywords = int(state.range(0));
    const QString &list = keywordList(script, keywords);
    const QString &text = cleanMessage(script, keywords, int(state.range(1)));
    BenchHost &host = BenchHost::instance();
    const size_t bytes = guardWithCompiledList(host, list, text);
    // The first count of a list is its label: the heap's own bookkeeping moves later
    // counts by a few bytes, and repetitions of a row share a label only when it is equal.
    static QMap<QPair<int, int>, size_t> firstCount;
    const QPair<int, int> row = qMakePair(int(script), keywords);
    if (!firstCount.contains(row))
        firstCount.insert(row, bytes);
    const size_t counted = firstCount.value(row);
    QList<VeskArg> args = host.message(QStringLiteral("lobby"), QStringLiteral("ola"), text);
    for (auto _ : state) {
        host.deliver(args);
        host.keepLogSmall(state);
    }
    state.SetItemsProcessed(state.iterations());
    if (host.messagesSent() + host.stanzasSent() != 0)
        state.SkipWithError("a clean message was answered");
    // A label, not a counter: the table's other rows have no such column.
    state.SetLabel(QStringLiteral("%1 keywords: %2 MiB heap for the list; %3 B/unit")
                       .arg(QLatin1String(scriptName(script)))
                       .arg(double(counted) / 1048576.0, 0, 'f', 1)
                       .arg(double(counted) / double(listUnits(list)), 0, 'f', 1)
                       .toStdString());
}

// What the plug-in writes and sends for one message after the list is compiled.
FloorMessage pluginMessage(const QString &keywords, const QString &text)
{
    BenchHost &host = BenchHost::instance();
    guardWithCompiledList(host, keywords, text);
    QList<VeskArg> args = host.message(QStringLiteral("lobby"), QStringLiteral("ola"), text);
    const int logBefore = pluginLogSoFar().size();
    host.takeSent();
    host.deliver(args);
    return FloorMessage{text, QStringLiteral("ola"), pluginLogSoFar().mid(logBefore),
                        host.takeSent()};
}

void BM_FloorKeywordScripts(benchmark::State &state, Script script)
{
    const int keywords = int(state.range(0));
    const QString &list = keywordList(script, keywords);
    const FloorMessage message =
        pluginMessage(list, cleanMessage(script, keywords, int(state.range(1))));
    const FloorMessage checked =
        pluginMessage(madeUpWords(10).join(QLatin1Char(' ')) + QLatin1Char(' '), cleanText(60));
    if (message.logBytes != checked.logBytes || message.sent != checked.sent ||
        !message.sent.isEmpty())
        stopBench(
            "a clean message against a long list is not handled as the checked clean message");
    MessageFloor floor(list);
    timeFloor(state, floor, message);
}

// Arguments: keywords listed, code units in the message.
void sizes(benchmark::internal::Benchmark *benchmark)
{
    benchmark->Args({10000, 60})->Args({100000, 60})->Args({100000, 10000});
}

BENCHMARK_CAPTURE(BM_KeywordScripts, cjk, Script::Cjk)->Apply(sizes);
BENCHMARK_CAPTURE(BM_KeywordScripts, polish, Script::Polish)->Apply(sizes);
BENCHMARK_CAPTURE(BM_KeywordScripts, mixed, Script::Mixed)->Apply(sizes);
BENCHMARK_CAPTURE(BM_FloorKeywordScripts, cjk, Script::Cjk)->Apply(sizes);
BENCHMARK_CAPTURE(BM_FloorKeywordScripts, polish, Script::Polish)->Apply(sizes);
BENCHMARK_CAPTURE(BM_FloorKeywordScripts, mixed, Script::Mixed)->Apply(sizes);

} // namespace
