#include "guard/case_blind_matcher.h"

#include <QHash>

#include <algorithm>
#include <map>

namespace {

bool holdsSurrogate(QStringView text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.isSurrogate(); });
}

} // namespace

CaseBlindMatcher::CaseBlindMatcher(const std::vector<QStringView> &needles)
{
    // Distinct folded needles, each with the positions that hold it.
    QHash<QString, int> distinctIds;
    std::vector<QString> distinct;
    std::vector<std::vector<int32_t>> positionsOf;
    for (int index = 0; index < int(needles.size()); ++index) {
        const QStringView needle = needles[size_t(index)];
        if (needle.isEmpty() || holdsSurrogate(needle)) {
            m_byQString.push_back(NeedleRef{index, needle.toString()});
            continue;
        }
        QString folded(int(needle.size()), Qt::Uninitialized);
        std::transform(needle.begin(), needle.end(), folded.begin(),
                       [](QChar c) { return QChar(foldCodeUnit(c.unicode())); });
        auto found = distinctIds.constFind(folded);
        if (found == distinctIds.cend()) {
            found = distinctIds.insert(folded, int(distinct.size()));
            distinct.push_back(folded);
            positionsOf.emplace_back();
        }
        positionsOf[size_t(*found)].push_back(index);
    }

    // One class per folded unit that some needle holds; class 0 is every other unit.
    std::map<char16_t, uint16_t> otherClasses;
    for (const QString &needle : distinct) {
        for (const QChar c : needle) {
            const char16_t unit = c.unicode();
            if (unit < 0x80) {
                if (m_asciiClass[unit] == 0)
                    m_asciiClass[unit] = uint16_t(m_classCount++);
            } else if (otherClasses.emplace(unit, uint16_t(m_classCount)).second) {
                ++m_classCount;
            }
        }
    }
    for (const auto &[unit, unitClass] : otherClasses) {
        m_otherUnits.push_back(unit);
        m_otherClasses.push_back(unitClass);
    }

    // The trie, its edges in the table and -1 where it has none.
    const size_t classes = size_t(m_classCount);
    m_next.assign(classes, -1);
    m_output.assign(1, -1);
    for (size_t id = 0; id < distinct.size(); ++id) {
        int32_t state = 0;
        for (const QChar c : distinct[id]) {
            const size_t slot = size_t(state) * classes + size_t(classOf(c.unicode()));
            if (m_next[slot] < 0) {
                m_next[slot] = int32_t(m_output.size());
                m_next.resize(m_next.size() + classes, -1);
                m_output.push_back(-1);
            }
            state = m_next[slot];
        }
        m_output[size_t(state)] = int32_t(id);
    }

    // Breadth first, each missing edge becomes the edge of the failure state, which is
    // shallower and so already complete.
    const size_t states = m_output.size();
    std::vector<int32_t> failure(states, 0);
    m_outputLink.assign(states, -1);
    std::vector<int32_t> queue;
    queue.reserve(states);
    queue.push_back(0);
    for (size_t head = 0; head < queue.size(); ++head) {
        const int32_t state = queue[head];
        const size_t row = size_t(state) * classes;
        const size_t failureRow = size_t(failure[size_t(state)]) * classes;
        for (size_t unitClass = 0; unitClass < classes; ++unitClass) {
            const int32_t child = m_next[row + unitClass];
            const int32_t viaFailure = state == 0 ? 0 : m_next[failureRow + unitClass];
            if (child < 0 || unitClass == 0) {
                m_next[row + unitClass] = viaFailure;
                continue;
            }
            failure[size_t(child)] = viaFailure;
            m_outputLink[size_t(child)] =
                m_output[size_t(viaFailure)] >= 0 ? viaFailure : m_outputLink[size_t(viaFailure)];
            queue.push_back(child);
        }
    }

    m_firstEnding.resize(states);
    for (size_t state = 0; state < states; ++state)
        m_firstEnding[state] = m_output[state] >= 0 ? int32_t(state) : m_outputLink[state];
    for (char16_t unit = 0; unit < 0x80; ++unit)
        m_unfoldedAsciiClass[unit] = m_asciiClass[foldCodeUnit(unit)];

    m_positionStart.reserve(distinct.size() + 1);
    m_positionStart.push_back(0);
    for (const std::vector<int32_t> &positions : positionsOf) {
        m_positions.insert(m_positions.end(), positions.begin(), positions.end());
        m_positionStart.push_back(int32_t(m_positions.size()));
    }
    m_foundInCall.assign(distinct.size(), 0);
}

int CaseBlindMatcher::classOf(char16_t foldedUnit) const
{
    if (foldedUnit < 0x80)
        return m_asciiClass[foldedUnit];
    const auto found = std::lower_bound(m_otherUnits.begin(), m_otherUnits.end(), foldedUnit);
    if (found == m_otherUnits.end() || *found != foldedUnit)
        return 0;
    return m_otherClasses[size_t(found - m_otherUnits.begin())];
}

std::vector<int> CaseBlindMatcher::find(const QString &text) const
{
    std::vector<int> found;
    if (++m_call == 0) {
        std::fill(m_foundInCall.begin(), m_foundInCall.end(), 0);
        m_call = 1;
    }
    if (!m_foundInCall.empty()) {
        const size_t classes = size_t(m_classCount);
        const int32_t *next = m_next.data();
        int32_t state = 0;
        const int32_t *firstEnding = m_firstEnding.data();
        for (const QChar c : text) {
            const char16_t unit = c.unicode();
            const int unitClass =
                unit < 0x80 ? m_unfoldedAsciiClass[unit] : classOf(foldCodeUnit(unit));
            state = next[size_t(state) * classes + size_t(unitClass)];
            int32_t ending = firstEnding[size_t(state)];
            // A needle found before in this call was found with every needle on its chain.
            while (ending >= 0) {
                const int32_t id = m_output[size_t(ending)];
                if (m_foundInCall[size_t(id)] == m_call)
                    break;
                m_foundInCall[size_t(id)] = m_call;
                found.insert(found.end(), m_positions.begin() + m_positionStart[size_t(id)],
                             m_positions.begin() + m_positionStart[size_t(id) + 1]);
                ending = m_outputLink[size_t(ending)];
            }
        }
    }
    for (const NeedleRef &ref : m_byQString) {
        if (text.contains(ref.needle, Qt::CaseInsensitive))
            found.push_back(ref.index);
    }
    std::sort(found.begin(), found.end());
    return found;
}
