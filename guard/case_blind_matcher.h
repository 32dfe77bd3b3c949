// Finds which of many needles a text holds, in any letter case, with one pass over the
// text however many needles there are: an Aho-Corasick automaton over folded UTF-16
// code units, built once for a list of needles.
//
// For every needle the answer is exactly text.contains(needle, Qt::CaseInsensitive).
// QString folds each code unit as QChar::toCaseFolded() does, so a needle without
// surrogates is found in the folded text wherever QString finds it. A needle that holds
// a surrogate, and the empty needle, are answered by QString itself: how QString folds a
// surrogate depends on where the compared window starts.
#pragma once

#include <QString>
#include <QStringView>

#include <cstdint>
#include <vector>

class CaseBlindMatcher {
public:
    CaseBlindMatcher() = default;
    // Needles may repeat; each copy is answered for itself.
    explicit CaseBlindMatcher(const std::vector<QStringView> &needles);

    // The positions (in the list given to the constructor) of the needles that `text`
    // holds, ascending, a repeated needle at each of its positions. Not reentrant: one
    // call at a time per matcher.
    std::vector<int> find(const QString &text) const;

private:
    struct NeedleRef {
        int index;
        QString needle;
    };

    int classOf(char16_t foldedUnit) const;

    int m_classCount = 1;
    // Class of each folded ASCII unit, the class of each ASCII unit folded first, and
    // the other units sorted with their classes.
    uint16_t m_asciiClass[128] = {};
    uint16_t m_unfoldedAsciiClass[128] = {};
    std::vector<char16_t> m_otherUnits;
    std::vector<uint16_t> m_otherClasses;
    // The complete transition table, state by state, m_classCount entries each.
    std::vector<int32_t> m_next;
    // Per state: the distinct folded needle ending there (or -1), the nearest state on
    // its failure chain where one ends (or -1), and the first of the two that ends one.
    std::vector<int32_t> m_output;
    std::vector<int32_t> m_outputLink;
    std::vector<int32_t> m_firstEnding;
    // Per distinct needle: the positions holding it, [m_positionStart[k], [k + 1]).
    std::vector<int32_t> m_positionStart;
    std::vector<int32_t> m_positions;
    // Answered by QString: needles with a surrogate, and empty ones.
    std::vector<NeedleRef> m_byQString;
    // Per distinct needle: the call in which it was last found.
    mutable std::vector<uint32_t> m_foundInCall;
    mutable uint32_t m_call = 0;
};

// `c` folded as QString's case-blind comparison folds a code unit that is no surrogate.
inline char16_t foldCodeUnit(char16_t c)
{
    if (c < 0x80)
        return c >= 'A' && c <= 'Z' ? char16_t(c + ('a' - 'A')) : c;
    return QChar(c).isSurrogate() ? c : char16_t(QChar(c).toCaseFolded().unicode());
}
