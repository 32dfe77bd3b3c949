/*
 * Sorts the hits of one combined matcher into the findings the rules ask for. The needle's index
 * alone tells its kind, so the order in which compile() lists the needles and the bounds
 * findInText() tests must change together.
 */
#include "guard/text_findings.h"

#include "guard/case_blind_matcher.h"
#include "guard/font_size_rule.h"
#include "guard/keyword_rule.h"
#include "guard/link_rules.h"

#include <iterator>
#include <memory>

namespace {

// The needles of the matcher: the system marker, then the link markers, then the words.
constexpr int linkNeedles = int(std::size(LinkMarkers));
// With four link markers this is 5: needle 0 is the system marker, 1 to 4 are links, and needle 7
// is the keyword at position 2.
constexpr int firstKeywordNeedle = 1 + linkNeedles;

struct CompiledList {
    QString keywordList;
    CaseBlindMatcher matcher;
};

std::unique_ptr<CompiledList> compile(const QString &keywordList)
{
    static const QString linkMarkers[] = {LinkMarkers[0], LinkMarkers[1], LinkMarkers[2],
                                          LinkMarkers[3]};
    static_assert(std::size(linkMarkers) == std::size(LinkMarkers));
    std::vector<QStringView> needles;
    needles.push_back(systemMarker());
    for (const QString &marker : linkMarkers)
        needles.push_back(marker);
    forEachKeyword(keywordList, [&needles](QStringView word) { needles.push_back(word); });
    // The matcher keeps no view of the list, so the list text may be swapped for an
    // equal one later.
    return std::make_unique<CompiledList>(CompiledList{keywordList, CaseBlindMatcher(needles)});
}

// The reference holds until a call with a different list text replaces the matcher.
const CaseBlindMatcher &matcherFor(const QString &keywordList)
{
    static std::unique_ptr<CompiledList> compiled;
    if (!compiled) {
        compiled = compile(keywordList);
    } else if (!compiled->keywordList.isSharedWith(keywordList)) {
        // Taking over the equal string lets the next call with it pass the isSharedWith test,
        // without a second comparison.
        if (compiled->keywordList == keywordList)
            compiled->keywordList = keywordList;
        else
            compiled = compile(keywordList);
    }
    return compiled->matcher;
}

} // namespace

TextFindings findInText(const QString &text, const QString &keywordList)
{
    TextFindings findings;
    for (const int needle : matcherFor(keywordList).find(text)) {
        if (needle == 0)
            findings.systemMarker = true;
        else if (needle < firstKeywordNeedle)
            findings.link = true;
        else
            findings.keywords.push_back(needle - firstKeywordNeedle);
    }
    return findings;
}
