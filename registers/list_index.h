// An index beside an ordered QList that may hold equal entries: where the first entry
// with a given key stands, found by hashing instead of a scan, while the list itself
// stays the one record of order and duplicates.
//
// The index keeps a copy of the list that shares its data. A change made to the list
// through the index keeps both in step; any other change to the list (an assignment, a
// clear, an append from outside) detaches the list from that copy, which the next call
// notices at once and answers by indexing the list anew. So the list may still be
// changed directly, at the price of one rebuild.
//
// Positions are kept as slots in order of arrival; a removed entry leaves a dead slot
// behind, and a Fenwick tree over the slots counts the live ones before a slot, which
// is that entry's position in the list. Dead slots are dropped when they outnumber the
// live ones.
#pragma once

#include <QHash>
#include <QList>

#include <cstdint>
#include <vector>

template <typename Entry, typename Key, Key (*keyOf)(const Entry &)>
class ListIndex {
public:
    static constexpr int scannedSize = 8;

    // The position of the first entry of `list` whose key is `key`, or -1.
    int indexOf(const QList<Entry> &list, const Key &key)
    {
        follow(list);
        if (!m_indexed)
            return scan(list, key);
        const auto found = m_chains.constFind(key);
        return found == m_chains.cend() ? -1 : liveBefore(found->head);
    }

    void append(QList<Entry> &list, const Entry &entry)
    {
        follow(list);
        m_snapshot = QList<Entry>();
        list.append(entry);
        m_snapshot = list;
        if (m_indexed)
            addSlot(keyOf(entry));
        else if (list.size() > scannedSize)
            rebuild(list);
    }

    // Removes the entry at `position` (0 <= position < list.size()).
    void removeAt(QList<Entry> &list, int position)
    {
        follow(list);
        if (!m_indexed) {
            m_snapshot = QList<Entry>();
            list.removeAt(position);
            m_snapshot = list;
            return;
        }
        const int slot = slotAt(position);
        unlink(keyOf(list.at(position)), slot);
        m_snapshot = QList<Entry>();
        list.removeAt(position);
        m_snapshot = list;
        killSlot(slot);
        if (m_deadSlots > 64 && m_deadSlots > list.size())
            rebuild(list);
    }

private:
    struct Chain {
        int32_t head;
        int32_t tail;
    };

    void follow(const QList<Entry> &list)
    {
        if (!m_snapshot.isSharedWith(list))
            rebuild(list);
    }

    static int scan(const QList<Entry> &list, const Key &key)
    {
        for (int position = 0; position < list.size(); ++position) {
            if (keyOf(list.at(position)) == key)
                return position;
        }
        return -1;
    }

    void rebuild(const QList<Entry> &list)
    {
        if (list.size() <= scannedSize) {
            if (m_indexed)
                dropTables();
            m_snapshot = list;
            return;
        }
        // Small tables are emptied in place; large ones are let go, so that a list
        // that shrank from outside frees their memory.
        m_chains.clear();
        if (m_live.capacity() > 1024 && size_t(list.size()) * 2 < m_live.capacity()) {
            m_nextSame = std::vector<int32_t>();
            m_live = std::vector<uint8_t>();
            m_tree = std::vector<int32_t>();
        } else {
            m_nextSame.clear();
            m_live.clear();
            m_tree.clear();
        }
        m_deadSlots = 0;
        m_indexed = true;
        m_snapshot = list;
        m_chains.reserve(list.size());
        m_nextSame.reserve(size_t(list.size()));
        m_live.reserve(size_t(list.size()));
        m_tree.reserve(size_t(list.size()));
        for (const Entry &entry : list)
            addSlot(keyOf(entry));
    }

    void dropTables()
    {
        m_chains = QHash<Key, Chain>();
        m_nextSame = std::vector<int32_t>();
        m_live = std::vector<uint8_t>();
        m_tree = std::vector<int32_t>();
        m_deadSlots = 0;
        m_indexed = false;
    }

    void addSlot(const Key &key)
    {
        const int32_t slot = int32_t(m_live.size());
        m_nextSame.push_back(-1);
        m_live.push_back(1);
        // The new node n covers the slots (n - lowbit(n), n], of which only slot n is new.
        const int32_t node = slot + 1;
        const int32_t coveredFrom = node - (node & -node);
        m_tree.push_back(1 + prefix(slot) - prefix(coveredFrom));
        auto found = m_chains.find(key);
        if (found == m_chains.end()) {
            m_chains.insert(key, Chain{slot, slot});
        } else {
            m_nextSame[size_t(found->tail)] = slot;
            found->tail = slot;
        }
    }

    void unlink(const Key &key, int32_t slot)
    {
        const auto found = m_chains.find(key);
        Chain &chain = found.value();
        if (chain.head == slot) {
            chain.head = m_nextSame[size_t(slot)];
            if (chain.head < 0)
                m_chains.erase(found);
            return;
        }
        int32_t before = chain.head;
        while (m_nextSame[size_t(before)] != slot)
            before = m_nextSame[size_t(before)];
        m_nextSame[size_t(before)] = m_nextSame[size_t(slot)];
        if (chain.tail == slot)
            chain.tail = before;
    }

    void killSlot(int32_t slot)
    {
        m_live[size_t(slot)] = 0;
        for (size_t node = size_t(slot) + 1; node <= m_tree.size(); node += node & (~node + 1))
            --m_tree[node - 1];
        ++m_deadSlots;
        // Dead slots at the end go at once: removing the newest entry leaves no trace.
        while (!m_live.empty() && m_live.back() == 0) {
            m_live.pop_back();
            m_nextSame.pop_back();
            m_tree.pop_back();
            --m_deadSlots;
        }
    }

    // Live slots among the first `count` slots.
    int32_t prefix(int32_t count) const
    {
        int32_t sum = 0;
        for (int32_t node = count; node > 0; node -= node & -node)
            sum += m_tree[size_t(node - 1)];
        return sum;
    }

    int liveBefore(int32_t slot) const { return prefix(slot); }

    // The slot of the live entry at `position`.
    int32_t slotAt(int position) const
    {
        int32_t node = 0;
        int32_t remaining = position;
        int32_t step = 1;
        while (step * 2 <= int32_t(m_tree.size()))
            step *= 2;
        for (; step > 0; step /= 2) {
            const int32_t next = node + step;
            if (next <= int32_t(m_tree.size()) && m_tree[size_t(next - 1)] <= remaining) {
                node = next;
                remaining -= m_tree[size_t(next - 1)];
            }
        }
        return node;
    }

    QList<Entry> m_snapshot;
    QHash<Key, Chain> m_chains;
    // Per slot: the next slot with the same key, whether it is live, its Fenwick node.
    std::vector<int32_t> m_nextSame;
    std::vector<uint8_t> m_live;
    std::vector<int32_t> m_tree;
    int m_deadSlots = 0;
    // Whether the tables above describe the list; when not, the list is scanned.
    bool m_indexed = false;
};
