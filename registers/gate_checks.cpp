#include "registers/gate_checks.h"

#include "registers/admin_register.h"
#include "services/diagnostic_log.h"

#include "vesk_plugin.h"

#include <QStringView>

namespace {

bool listsRoom(const QString &room, const QString &guardedRooms)
{
    // Walks the names in place: the list is read for every message.
    const QStringView list(guardedRooms);
    int begin = 0;
    while (begin <= list.size()) {
        int end = list.indexOf(QLatin1Char(','), begin);
        if (end < 0)
            end = list.size();
        const QStringView name = list.mid(begin, end - begin).trimmed();
        if (!name.isEmpty() && name == QStringView(room))
            return true;
        begin = end + 1;
    }
    return false;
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
