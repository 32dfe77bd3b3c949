#include "guard/case_blind_matcher.h"

#include <algorithm>
#include <iterator>

namespace {

// Where QString::contains(needle, Qt::CaseInsensitive) departs from its own folding.
// It searches a text of more than 500 units for a needle of more than 5 with
// Boyer-Moore, other texts with a rolling hash of each window, compared when the
// hashes agree.
// - The hash folds a low half at the window's first unit with the high half before
//   the window, the comparison alone. From 45 units on, the hash may have shifted the
//   first unit's part out of its 64 bits: in a text of 500 units or fewer, a needle
//   that opens with a lone low surrogate is then also found where the text has that
//   unit as a pair's low half. Only ever more than the folding finds.
// - Boyer-Moore's skip table covers the needle's last 255 units and folds them as if
//   the needle began there: a pair cut at that edge puts its low half in the table
//   unfolded, and in a longer text the search may skip past an occurrence of a needle
//   of a cased letter there. Only ever less than the folding finds.
constexpr int hashedTextLimit = 500;
constexpr int leadingLowHalfMinimum = 45;
constexpr int skipTableWindow = 255;

// Rows of the dense table: as many as 2^18 entries hold (1 MiB), or four entries per
// unit of the needles for longer lists, and at least the root's.
constexpr size_t denseFloorEntries = size_t(1) << 18;
constexpr size_t denseEntriesPerUnit = 4;

constexpr uint8_t foundNow = 1;
constexpr uint8_t endsRechecked = 2;

bool isHigh(char16_t unit) { return (unit & 0xfc00) == 0xd800; }
bool isLow(char16_t unit) { return (unit & 0xfc00) == 0xdc00; }

char32_t foldedPair(char16_t high, char16_t low)
{
    return char32_t(QChar::toCaseFolded(QChar::surrogateToUcs4(high, low)));
}

// The symbol of units[at] in a string that begins at units[0].
char32_t symbolAt(const char16_t *units, int at)
{
    const char16_t unit = units[at];
    if (isLow(unit) && at > 0 && isHigh(units[at - 1]))
        return foldedPair(units[at - 1], unit);
    return foldCodeUnit(unit);
}

uint32_t slotOf(char32_t symbol) { return (uint32_t(symbol) * 0x9e3779b1u) >> 8; }

template <typename T>
size_t heapOf(const std::vector<T> &values)
{
    return values.capacity() * sizeof(T);
}

} // namespace

uint32_t CaseBlindMatcher::SymbolClasses::add(char32_t symbol)
{
    if (symbol < 0x80) {
        uint32_t &known = m_ascii[symbol];
        if (known == 0)
            known = m_count++;
        return known;
    }
    if (2 * (m_used + 1) > m_keys.size())
        grow();
    const size_t mask = m_keys.size() - 1;
    for (size_t slot = slotOf(symbol) & mask;; slot = (slot + 1) & mask) {
        if (m_keys[slot] == symbol)
            return m_values[slot];
        if (m_keys[slot] == 0) {
            m_keys[slot] = symbol;
            m_values[slot] = m_count;
            ++m_used;
            return m_count++;
        }
    }
}

uint32_t CaseBlindMatcher::SymbolClasses::of(char32_t symbol) const
{
    if (symbol < 0x80)
        return m_ascii[symbol];
    if (m_keys.empty())
        return 0;
    const size_t mask = m_keys.size() - 1;
    for (size_t slot = slotOf(symbol) & mask;; slot = (slot + 1) & mask) {
        const char32_t key = m_keys[slot];
        if (key == symbol)
            return m_values[slot];
        if (key == 0)
            return 0;
    }
}

void CaseBlindMatcher::SymbolClasses::finish()
{
    for (char16_t unit = 0; unit < directUnits; ++unit)
        m_direct[unit] = of(foldCodeUnit(unit));
}

void CaseBlindMatcher::SymbolClasses::grow()
{
    std::vector<char32_t> keys(std::max<size_t>(16, 2 * m_keys.size()), 0);
    std::vector<uint32_t> values(keys.size(), 0);
    const size_t mask = keys.size() - 1;
    for (size_t old = 0; old < m_keys.size(); ++old) {
        if (m_keys[old] == 0)
            continue;
        size_t slot = slotOf(m_keys[old]) & mask;
        while (keys[slot] != 0)
            slot = (slot + 1) & mask;
        keys[slot] = m_keys[old];
        values[slot] = m_values[old];
    }
    m_keys.swap(keys);
    m_values.swap(values);
}

size_t CaseBlindMatcher::SymbolClasses::memoryBytes() const
{
    return heapOf(m_keys) + heapOf(m_values);
}

// The needles spelt in symbol classes, and the trie they make, its states numbered in
// the order a depth-first walk meets them.
struct CaseBlindMatcher::Trie {
    // Needle n is [classes[start[n]], classes[start[n + 1]]).
    std::vector<uint32_t> classes;
    std::vector<size_t> start;
    std::vector<int32_t> parent;
    std::vector<uint32_t> label;
    std::vector<int32_t> depth;
    // Per needle: the state where it ends, or -1 for an empty needle.
    std::vector<int32_t> endOf;

    void grow();
};

void CaseBlindMatcher::Trie::grow()
{
    const size_t needles = start.size() - 1;
    auto spelling = [this](size_t n) {
        return std::make_pair(classes.begin() + ptrdiff_t(start[n]),
                              classes.begin() + ptrdiff_t(start[n + 1]));
    };
    // In sorted order each needle shares with the one before it all of the path it has
    // in common with any needle before it.
    std::vector<size_t> order;
    for (size_t n = 0; n < needles; ++n) {
        if (start[n + 1] > start[n])
            order.push_back(n);
    }
    std::sort(order.begin(), order.end(), [&spelling](size_t a, size_t b) {
        const auto [aFirst, aLast] = spelling(a);
        const auto [bFirst, bLast] = spelling(b);
        return std::lexicographical_compare(aFirst, aLast, bFirst, bLast);
    });
    parent.assign(1, -1);
    label.assign(1, 0);
    depth.assign(1, 0);
    endOf.assign(needles, -1);
    std::vector<int32_t> path{0};
    size_t previous = needles;
    for (const size_t n : order) {
        const auto [first, last] = spelling(n);
        const size_t length = size_t(last - first);
        size_t shared = 0;
        if (previous < needles) {
            const auto [before, beforeLast] = spelling(previous);
            shared = size_t(std::mismatch(first, last, before, beforeLast).first - first);
        }
        path.resize(shared + 1);
        for (size_t d = shared; d < length; ++d) {
            path.push_back(int32_t(parent.size()));
            parent.push_back(path[d]);
            label.push_back(first[ptrdiff_t(d)]);
            depth.push_back(int32_t(d + 1));
        }
        endOf[n] = path[length];
        previous = n;
    }
}

CaseBlindMatcher::CaseBlindMatcher(const std::vector<QStringView> &needles)
{
    Trie trie;
    trie.start.reserve(needles.size() + 1);
    trie.start.push_back(0);
    for (const QStringView needle : needles) {
        const auto *units = reinterpret_cast<const char16_t *>(needle.utf16());
        for (int at = 0; at < int(needle.size()); ++at)
            trie.classes.push_back(m_classes.add(symbolAt(units, at)));
        trie.start.push_back(trie.classes.size());
    }
    m_classes.finish();
    trie.grow();
    const size_t units = trie.classes.size();
    trie.classes = std::vector<uint32_t>();
    trie.start = std::vector<size_t>();
    numberBreadthFirst(&trie);
    linkFailures();
    fillDenseRows(units);
    placeNeedles(needles, trie.endOf);
}

void CaseBlindMatcher::numberBreadthFirst(Trie *trie)
{
    const size_t states = trie->parent.size();
    // Sorted by depth, depth-first order kept within a depth: the children of each
    // state are then consecutive, sorted by class, and follow those of the states
    // numbered before it.
    const int32_t deepest = *std::max_element(trie->depth.begin(), trie->depth.end());
    std::vector<int32_t> next(size_t(deepest) + 2, 0);
    for (const int32_t depth : trie->depth)
        ++next[size_t(depth) + 1];
    for (size_t d = 1; d < next.size(); ++d)
        next[d] += next[d - 1];
    std::vector<int32_t> number(states);
    for (size_t s = 0; s < states; ++s)
        number[s] = next[size_t(trie->depth[s])]++;
    trie->depth = std::vector<int32_t>();

    m_label.assign(states, 0);
    m_nodes.assign(states + 1, Node{0, 0, -1, -1});
    for (size_t s = 1; s < states; ++s) {
        m_label[size_t(number[s])] = trie->label[s];
        ++m_nodes[size_t(number[size_t(trie->parent[s])]) + 1].childStart;
    }
    m_nodes[0].childStart = 1;
    for (size_t s = 0; s < states; ++s)
        m_nodes[s + 1].childStart += m_nodes[s].childStart;
    for (int32_t &end : trie->endOf) {
        if (end >= 0)
            end = number[size_t(end)];
    }
}

void CaseBlindMatcher::linkFailures()
{
    const size_t states = m_label.size();
    // Breadth first, a state's failure is known before its children's.
    for (size_t s = 1; s < states; ++s) {
        for (int32_t c = m_nodes[s].childStart; c < m_nodes[s + 1].childStart; ++c) {
            int32_t failure = m_nodes[s].failure;
            int32_t next = child(failure, m_label[size_t(c)]);
            while (next < 0 && failure != 0) {
                failure = m_nodes[size_t(failure)].failure;
                next = child(failure, m_label[size_t(c)]);
            }
            m_nodes[size_t(c)].failure = std::max(next, 0);
        }
    }
}

void CaseBlindMatcher::fillDenseRows(size_t units)
{
    const size_t classes = m_classes.count();
    const size_t budget = std::max(denseFloorEntries, denseEntriesPerUnit * units);
    m_denseStates = int32_t(std::min(m_label.size(), std::max<size_t>(1, budget / classes)));
    m_dense.assign(size_t(m_denseStates) * classes, 0);
    // A missing edge is the edge of the failure state, shallower and so filled before.
    for (int32_t s = 0; s < m_denseStates; ++s) {
        int32_t *row = m_dense.data() + size_t(s) * classes;
        if (s > 0)
            std::copy_n(m_dense.data() + size_t(m_nodes[size_t(s)].failure) * classes, classes,
                        row);
        for (int32_t c = m_nodes[size_t(s)].childStart; c < m_nodes[size_t(s) + 1].childStart; ++c)
            row[m_label[size_t(c)]] = c;
    }
}

void CaseBlindMatcher::placeNeedles(const std::vector<QStringView> &needles,
                                    const std::vector<int32_t> &endOf)
{
    const size_t states = m_label.size();
    m_flags.assign(states, 0);
    std::vector<bool> ends(states, false);
    std::vector<bool> rechecked(needles.size(), false);
    for (size_t n = 0; n < needles.size(); ++n) {
        const QStringView needle = needles[n];
        const int32_t end = endOf[n];
        if (end < 0) {
            m_emptyNeedles.push_back(int(n));
            continue;
        }
        ends[size_t(end)] = true;
        const int size = int(needle.size());
        const char16_t first = needle[0].unicode();
        const bool leadingLowHalf = size >= leadingLowHalfMinimum && isLow(first);
        const bool pairAtEdge = size > skipTableWindow &&
                                isHigh(needle[size - skipTableWindow - 1].unicode()) &&
                                isLow(needle[size - skipTableWindow].unicode());
        if (leadingLowHalf || pairAtEdge) {
            m_rechecks.push_back(
                Recheck{int(n), end, needle.toString(), leadingLowHalf, pairAtEdge});
            m_flags[size_t(end)] |= endsRechecked;
            rechecked[n] = true;
        }
        if (size == 1 && isLow(first))
            m_loneLowHalves.emplace_back(first, end);
    }
    placePositions(endOf, rechecked);
    linkEndings(ends);
    std::sort(m_loneLowHalves.begin(), m_loneLowHalves.end());
    m_loneLowHalves.erase(std::unique(m_loneLowHalves.begin(), m_loneLowHalves.end()),
                          m_loneLowHalves.end());
    std::stable_sort(m_rechecks.begin(), m_rechecks.end(),
                     [](const Recheck &a, const Recheck &b) { return a.state < b.state; });
    for (size_t r = 0; r < m_rechecks.size(); ++r) {
        if (m_rechecks[r].leadingLowHalf)
            m_leadingLowHalves.emplace_back(m_rechecks[r].needle.at(0).unicode(), int32_t(r));
    }
    std::sort(m_leadingLowHalves.begin(), m_leadingLowHalves.end());
}

void CaseBlindMatcher::placePositions(const std::vector<int32_t> &endOf,
                                      const std::vector<bool> &rechecked)
{
    // Counted by state, then placed in needle order: each state's positions ascend.
    m_positionStart.assign(m_label.size() + 1, 0);
    for (size_t n = 0; n < endOf.size(); ++n) {
        if (endOf[n] >= 0 && !rechecked[n])
            ++m_positionStart[size_t(endOf[n]) + 1];
    }
    for (size_t s = 1; s < m_positionStart.size(); ++s)
        m_positionStart[s] += m_positionStart[s - 1];
    m_positions.resize(size_t(m_positionStart.back()));
    std::vector<int32_t> next(m_positionStart.begin(), m_positionStart.end() - 1);
    for (size_t n = 0; n < endOf.size(); ++n) {
        if (endOf[n] >= 0 && !rechecked[n])
            m_positions[size_t(next[size_t(endOf[n])]++)] = int32_t(n);
    }
}

void CaseBlindMatcher::linkEndings(const std::vector<bool> &ends)
{
    const size_t states = m_label.size();
    for (size_t s = 1; s < states; ++s) {
        const int32_t viaFailure = m_nodes[size_t(m_nodes[s].failure)].firstEnding;
        m_nodes[s].nextEnding = viaFailure;
        m_nodes[s].firstEnding = ends[s] ? int32_t(s) : viaFailure;
    }
}

int32_t CaseBlindMatcher::child(int32_t state, uint32_t symbolClass) const
{
    const uint32_t *labels = m_label.data();
    const uint32_t *first = labels + m_nodes[size_t(state)].childStart;
    const uint32_t *last = labels + m_nodes[size_t(state) + 1].childStart;
    if (last - first > 8)
        first = std::lower_bound(first, last, symbolClass);
    for (; first != last && *first <= symbolClass; ++first) {
        if (*first == symbolClass)
            return int32_t(first - labels);
    }
    return -1;
}

int32_t CaseBlindMatcher::sparseStep(int32_t state, uint32_t symbolClass) const
{
    if (symbolClass == 0)
        return 0;
    while (state >= m_denseStates) {
        const int32_t next = child(state, symbolClass);
        if (next >= 0)
            return next;
        state = m_nodes[size_t(state)].failure;
    }
    return m_dense[size_t(state) * m_classes.count() + symbolClass];
}

uint32_t CaseBlindMatcher::pairLowHalf(char16_t high, char16_t low, uint64_t *lowHalves,
                                       std::vector<int32_t> *ended) const
{
    if (lowHalves != nullptr)
        lowHalves[(low - 0xdc00) >> 6] |= uint64_t(1) << (low & 63);
    if (!m_loneLowHalves.empty()) {
        const auto lone = std::lower_bound(m_loneLowHalves.begin(), m_loneLowHalves.end(),
                                           std::make_pair(low, int32_t(-1)));
        // Its state is one edge deep: no other needle ends on its failure chain.
        if (lone != m_loneLowHalves.end() && lone->first == low)
            noteEndings(lone->second, ended);
    }
    return m_classes.of(foldedPair(high, low));
}

void CaseBlindMatcher::noteEndings(int32_t ending, std::vector<int32_t> *ended) const
{
    // A state found before in this call was found with every state on its chain.
    for (; ending >= 0 && (m_flags[size_t(ending)] & foundNow) == 0;
         ending = m_nodes[size_t(ending)].nextEnding) {
        m_flags[size_t(ending)] |= foundNow;
        ended->push_back(ending);
    }
}

template <bool everyStateDense>
void CaseBlindMatcher::walk(const QString &text, std::vector<int32_t> *ended,
                            uint64_t *lowHalves) const
{
    const auto *const begin = reinterpret_cast<const char16_t *>(text.constData());
    const auto *const end = begin + text.size();
    const int32_t *dense = m_dense.data();
    const size_t classes = m_classes.count();
    const Node *nodes = m_nodes.data();
    int32_t state = 0;
    for (const char16_t *unit = begin; unit != end; ++unit) {
        uint32_t symbolClass;
        if (*unit < SymbolClasses::directUnits)
            symbolClass = m_classes.ofDirectUnit(*unit);
        else if (isLow(*unit) && unit != begin && isHigh(unit[-1]))
            symbolClass = pairLowHalf(unit[-1], *unit, lowHalves, ended);
        else
            symbolClass = m_classes.of(foldCodeUnit(*unit));
        if (everyStateDense || state < m_denseStates)
            state = dense[size_t(state) * classes + symbolClass];
        else
            state = sparseStep(state, symbolClass);
        if (nodes[state].firstEnding >= 0)
            noteEndings(nodes[state].firstEnding, ended);
    }
}

void CaseBlindMatcher::recheck(const QString &text, int32_t state, std::vector<int> *found) const
{
    const auto first = std::lower_bound(
        m_rechecks.begin(), m_rechecks.end(), state,
        [](const Recheck &recheck, int32_t value) { return recheck.state < value; });
    for (auto r = first; r != m_rechecks.end() && r->state == state; ++r) {
        if (text.size() <= hashedTextLimit || !r->pairAtSkipTableEdge ||
            text.contains(r->needle, Qt::CaseInsensitive))
            found->push_back(r->index);
    }
}

void CaseBlindMatcher::recheckLeadingLowHalves(const QString &text, const uint64_t *lowHalves,
                                               std::vector<int> *found) const
{
    for (int word = 0; word < 16; ++word) {
        for (uint64_t bits = lowHalves[word]; bits != 0; bits &= bits - 1) {
            const auto low = char16_t(0xdc00 + 64 * word + __builtin_ctzll(bits));
            auto at = std::lower_bound(m_leadingLowHalves.begin(), m_leadingLowHalves.end(),
                                       std::make_pair(low, int32_t(-1)));
            for (; at != m_leadingLowHalves.end() && at->first == low; ++at) {
                const Recheck &r = m_rechecks[size_t(at->second)];
                if ((m_flags[size_t(r.state)] & foundNow) == 0 &&
                    text.contains(r.needle, Qt::CaseInsensitive))
                    found->push_back(r.index);
            }
        }
    }
}

std::vector<int> CaseBlindMatcher::find(const QString &text) const
{
    std::vector<int> found = m_emptyNeedles;
    if (m_label.size() <= 1)
        return found;
    std::vector<int32_t> ended;
    // The low halves of pairs in the text, for the rechecks that depend on them.
    uint64_t lowHalves[16];
    const bool noteLowHalves = text.size() <= hashedTextLimit && !m_leadingLowHalves.empty();
    if (noteLowHalves)
        std::fill(std::begin(lowHalves), std::end(lowHalves), 0);
    // Lists short enough or of few characters have a dense row for every state.
    if (size_t(m_denseStates) == m_label.size())
        walk<true>(text, &ended, noteLowHalves ? lowHalves : nullptr);
    else
        walk<false>(text, &ended, noteLowHalves ? lowHalves : nullptr);
    for (const int32_t state : ended) {
        found.insert(found.end(), m_positions.begin() + m_positionStart[size_t(state)],
                     m_positions.begin() + m_positionStart[size_t(state) + 1]);
        if ((m_flags[size_t(state)] & endsRechecked) != 0)
            recheck(text, state, &found);
    }
    if (noteLowHalves)
        recheckLeadingLowHalves(text, lowHalves, &found);
    for (const int32_t state : ended)
        m_flags[size_t(state)] &= uint8_t(~foundNow);
    std::sort(found.begin(), found.end());
    return found;
}

size_t CaseBlindMatcher::memoryBytes() const
{
    size_t bytes = m_classes.memoryBytes() + heapOf(m_label) + heapOf(m_nodes) + heapOf(m_dense) +
                   heapOf(m_positionStart) + heapOf(m_positions) + heapOf(m_loneLowHalves) +
                   heapOf(m_emptyNeedles) + heapOf(m_rechecks) + heapOf(m_leadingLowHalves) +
                   heapOf(m_flags);
    for (const Recheck &r : m_rechecks)
        bytes += size_t(r.needle.capacity()) * sizeof(QChar);
    return bytes;
}
