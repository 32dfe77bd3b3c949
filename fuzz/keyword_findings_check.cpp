/*
 * Compares what findInText reports for a text with the answers of QString's own case-blind search.
 * The shape of the reported positions is checked first, as the later lookups rely on it. Then a
 * chosen set of keyword positions is searched one by one, and the link and system markers last.
 */
#include "fuzz/keyword_findings_check.h"

#include "fuzz/violation.h"

#include "guard/font_size_rule.h"
#include "guard/link_rules.h"
#include "guard/text_findings.h"

#include <QSet>

#include <algorithm>
#include <iterator>

namespace {

// Up to this many words every word is searched; beyond, a sample of this many.
constexpr int searchedWords = 256;

// Hexadecimal UTF-16 units keep control characters and lone surrogates readable in a report: "A"
// gives "0041 ".
QString shownUnits(const QString &text)
{
    QString out;
    for (const QChar c : text.left(80))
        out += QStringLiteral("%1 ").arg(c.unicode(), 4, 16, QLatin1Char('0'));
    return out;
}

bool holds(const QString &text, const QString &word)
{
    return text.contains(word, Qt::CaseInsensitive);
}

} // namespace

void checkKeywordFindings(const QString &text, const QString &list, const QStringList &words,
                          const QList<int> &alsoSearched)
{
    const TextFindings findings = findInText(text, list);
    const std::vector<int> &named = findings.keywords;
    // In strictly rising order the first and last positions bound all the others, and
    // binary_search below needs that order too.
    if (!std::is_sorted(named.begin(), named.end()) ||
        std::adjacent_find(named.begin(), named.end()) != named.end() ||
        (!named.empty() && (named.front() < 0 || named.back() >= words.size())))
        violation(QStringLiteral("keyword positions out of order or range"));
    QSet<int> searched;
    for (const int index : named)
        searched.insert(index);
    for (const int index : alsoSearched)
        searched.insert(index);
    // With 1000 words the sample takes positions 0, 919, 838 and so on, spread over the list
    // instead of its first 256.
    for (int n = 0; n < std::min(int(words.size()), searchedWords); ++n)
        searched.insert(words.size() <= searchedWords ? n : int((qint64(n) * 7919) % words.size()));
    for (const int index : searched) {
        // Positions from the caller may lie outside the list, where at() must not be called.
        if (index < 0 || index >= words.size())
            continue;
        const bool found = std::binary_search(named.begin(), named.end(), index);
        if (found != holds(text, words.at(index)))
            violation(QStringLiteral("keyword %1 [%2] %3 in [%4]")
                          .arg(index)
                          .arg(shownUnits(words.at(index)),
                               found ? QStringLiteral("named, not held")
                                     : QStringLiteral("held, not named"),
                               shownUnits(text)));
    }
    const bool link = std::any_of(std::begin(LinkMarkers), std::end(LinkMarkers),
                                  [&text](QLatin1String marker) { return holds(text, marker); });
    if (findings.link != link || findings.systemMarker != holds(text, systemMarker()))
        violation(QStringLiteral("the markers found differ from QString's in [%1]")
                      .arg(shownUnits(text)));
}
