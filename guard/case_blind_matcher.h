// Finds which of many needles a text holds, in any letter case, with one pass over the
// text however many needles there are: an Aho-Corasick automaton over folded UTF-16
// code units, built once for a list of needles, in memory linear in the needles' length
// whatever their script.
//
// For every needle the answer is exactly text.contains(needle, Qt::CaseInsensitive).
// QString compares code unit by code unit, each folded as QChar::toCaseFolded() folds
// it, except that the low half of a surrogate pair (a low surrogate right after a high
// one in the same string) stands for the whole character folded, so that a letter
// outside the Basic Multilingual Plane matches itself in the other case; a needle of
// one unit is compared with each unit folded alone. The automaton reads texts and
// needles so. QString's own search departs from that folding for two shapes of needle
// (see the source); those are asked of QString in the texts where it can answer
// otherwise, and found by the same pass everywhere else.
//
// The states are numbered breadth first. The shallowest, which most steps visit, have
// a complete row of transitions, as many rows as a budget linear in the needles allows
// (all of them for a short list or a small alphabet); the others keep their edges,
// sorted, and a failure link. About 40 bytes per unit of the needles in all, beyond a
// first MiB of rows.
#pragma once

#include <QString>
#include <QStringView>

#include <cstddef>
#include <cstdint>
#include <utility>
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

    // The heap bytes the matcher holds.
    size_t memoryBytes() const;

private:
    // Each symbol that a needle holds (a folded unit, or a pair's folded character) and
    // its class; class 0 is every symbol that no needle holds.
    class SymbolClasses {
    public:
        // Units below this, Latin-1 and Latin Extended-A and -B, which hold the Polish
        // letters, are looked up as they stand, folding included.
        static constexpr char16_t directUnits = 0x250;

        uint32_t add(char32_t symbol);
        // Fills the table of direct units; call it once every symbol is added.
        void finish();
        uint32_t of(char32_t symbol) const;
        uint32_t ofDirectUnit(char16_t unit) const { return m_direct[unit]; }
        uint32_t count() const { return m_count; }
        size_t memoryBytes() const;

    private:
        void grow();

        uint32_t m_count = 1;
        uint32_t m_ascii[128] = {};
        uint32_t m_direct[directUnits] = {};
        // Open addressing for the symbols above ASCII: 0 marks a free slot.
        std::vector<char32_t> m_keys;
        std::vector<uint32_t> m_values;
        uint32_t m_used = 0;
    };

    // A needle that QString's search may answer otherwise than the pass (see the
    // source), with the state where it ends and the shapes it has.
    struct Recheck {
        int index;
        int32_t state;
        QString needle;
        bool leadingLowHalf;
        bool pairAtSkipTableEdge;
    };

    struct Trie;
    void numberBreadthFirst(Trie *trie);
    void linkFailures();
    void fillDenseRows(size_t units);
    void placeNeedles(const std::vector<QStringView> &needles, const std::vector<int32_t> &endOf);
    void placePositions(const std::vector<int32_t> &endOf, const std::vector<bool> &rechecked);
    void linkEndings(const std::vector<bool> &ends);

    int32_t child(int32_t state, uint32_t symbolClass) const;
    // The step from a state without a dense row.
    int32_t sparseStep(int32_t state, uint32_t symbolClass) const;
    // Both note the low half of each pair in `lowHalves` unless it is null.
    uint32_t pairLowHalf(char16_t high, char16_t low, uint64_t *lowHalves,
                         std::vector<int32_t> *ended) const;
    // Marks and collects the states on a failure chain from `ending` not found before.
    void noteEndings(int32_t ending, std::vector<int32_t> *ended) const;
    template <bool everyStateDense>
    void walk(const QString &text, std::vector<int32_t> *ended, uint64_t *lowHalves) const;
    void recheck(const QString &text, int32_t state, std::vector<int> *found) const;
    void recheckLeadingLowHalves(const QString &text, const uint64_t *lowHalves,
                                 std::vector<int> *found) const;

    // Per state, breadth first from the root 0 (and one more, which ends the last
    // state's children): its children, states [childStart, the next state's
    // childStart), sorted by the class of the edge into them; its failure; the nearest
    // state on its failure chain, itself included, where a needle ends (or -1); and for
    // a state where one ends, the next such state on the chain.
    struct Node {
        int32_t childStart;
        int32_t failure;
        int32_t firstEnding;
        int32_t nextEnding;
    };

    SymbolClasses m_classes;
    std::vector<Node> m_nodes;
    // Per state: the class of the edge into it.
    std::vector<uint32_t> m_label;
    // Complete rows for states below m_denseStates, m_classes.count() entries each.
    int32_t m_denseStates = 0;
    std::vector<int32_t> m_dense;
    // Per state: the positions of the needles ending there, [m_positionStart[s], [s + 1]).
    std::vector<int32_t> m_positionStart;
    std::vector<int32_t> m_positions;
    // Needles of one lone low surrogate, by unit, with their states: they are found in a
    // pair's low half too.
    std::vector<std::pair<char16_t, int32_t>> m_loneLowHalves;
    std::vector<int> m_emptyNeedles;
    // Sorted by state; the leading-low-half ones also by their first unit, with their
    // place in m_rechecks.
    std::vector<Recheck> m_rechecks;
    std::vector<std::pair<char16_t, int32_t>> m_leadingLowHalves;
    // Per state: found in the current call (cleared before the call returns), and
    // whether a needle of m_rechecks ends there.
    mutable std::vector<uint8_t> m_flags;
};

// `c` folded as QString's case-blind comparison folds a code unit that is no surrogate.
inline char16_t foldCodeUnit(char16_t c)
{
    if (c < 0x80)
        return c >= 'A' && c <= 'Z' ? char16_t(c + ('a' - 'A')) : c;
    return QChar(c).isSurrogate() ? c : char16_t(QChar(c).toCaseFolded().unicode());
}
