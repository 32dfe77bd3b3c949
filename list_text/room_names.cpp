/*
 * Walks a comma-separated list and passes each trimmed name as a view to a callback that can stop
 * the walk. One caller copies the names into a list. The other keeps the views in a hash set
 * beside the text that owns their characters, and reuses the set while the text stays equal.
 */
#include "list_text/room_names.h"

#include <QStringView>

namespace {

// Calls `visit` with each name of the list in place until it returns true.
template <typename Visit>
bool anyGuardedRoomName(const QString &guardedRooms, Visit visit)
{
    const QStringView list(guardedRooms);
    int begin = 0;
    // At begin == size, for an empty text or after a final comma, the pass sees an empty name and
    // skips it; begin then becomes size + 1, which ends the loop.
    while (begin <= list.size()) {
        int end = list.indexOf(QLatin1Char(','), begin);
        if (end < 0)
            end = list.size();
        const QStringView name = list.mid(begin, end - begin).trimmed();
        if (!name.isEmpty() && visit(name))
            return true;
        begin = end + 1;
    }
    return false;
}

} // namespace

QStringList guardedRoomNames(const QString &guardedRooms)
{
    QStringList names;
    anyGuardedRoomName(guardedRooms, [&names](QStringView name) {
        names.append(name.toString());
        return false;
    });
    return names;
}

bool GuardedRoomIndex::lists(const QString &guardedRooms, const QString &room)
{
    if (!guardedRooms.isSharedWith(m_last)) {
        if (guardedRooms != m_indexed) {
            QSet<QStringView> names;
            anyGuardedRoomName(guardedRooms, [&names](QStringView name) {
                names.insert(name);
                return false;
            });
            // The views are of guardedRooms' characters, which m_indexed now shares.
            m_indexed = guardedRooms;
            m_names = std::move(names);
        }
        // An equal text in another buffer replaces only m_last: m_indexed must keep its own
        // buffer, because the views in m_names point into it.
        m_last = guardedRooms;
    }
    return m_names.contains(QStringView(room));
}
