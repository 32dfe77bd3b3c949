#include "list_text/room_names.h"

#include <QStringView>

namespace {

// Calls `visit` with each name of the list in place until it returns true.
template <typename Visit>
bool anyGuardedRoomName(const QString &guardedRooms, Visit visit)
{
    const QStringView list(guardedRooms);
    int begin = 0;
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

bool listsRoom(const QString &guardedRooms, const QString &room)
{
    return anyGuardedRoomName(guardedRooms,
                              [&room](QStringView name) { return name == QStringView(room); });
}
