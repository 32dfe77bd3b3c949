#include "registers/gate_checks.h"

#include "registers/admin_register.h"
#include "services/diagnostic_log.h"

#include "vesk_plugin.h"

#include <QStringView>

namespace {

// Calls `visit` with each name of the list in place until it returns true: the list is
// read for every message.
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

bool listsRoom(const QString &room, const QString &guardedRooms)
{
    return anyGuardedRoomName(guardedRooms,
                              [&room](QStringView name) { return name == QStringView(room); });
}

} // namespace

bool check_r(const QString &room, const QString &guardedRooms)
{
    writeLog("check_r() \n");
    if (guardedRooms.isEmpty())
        return false;
    writeLog("list of guarded rooms is not empty... \n");
    const bool guarded = listsRoom(room, guardedRooms);
    writeLog(guarded ? "room is in guarded rooms list \n" : "room is not in guarded rooms list \n");
    return guarded;
}

QStringList guardedRoomNames(const QString &guardedRooms)
{
    QStringList names;
    anyGuardedRoomName(guardedRooms, [&names](QStringView name) {
        names.append(name.toString());
        return false;
    });
    return names;
}

bool CheckIsAdmin(const QString &nick, const QString &room, const VeskAccountConnection *account)
{
    writeLog("CheckIsAdmin() \n");
    const QString ownId = account != nullptr ? account->getUid() : QString();
    if ((!ownId.isEmpty() && nick.compare(ownId, Qt::CaseInsensitive) == 0) ||
        nick == QLatin1String("system")) {
        writeLog("myself \n");
        return true;
    }
    if (FindAdmin(nick, room) >= 0) {
        writeLog("admin detected \n");
        return true;
    }
    writeLog("not myself or admin \n");
    return false;
}
