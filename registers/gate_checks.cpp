/*
 * Answers the two screening questions from the room setting and from the admin register. The room
 * gate looks the name up in an index that lives across calls. The sender gate tries the cheap
 * identity comparisons first and searches the register only when they fail.
 */
#include "registers/gate_checks.h"

#include "list_text/room_names.h"
#include "registers/admin_register.h"
#include "services/diagnostic_log.h"

#include "vesk_plugin.h"

bool check_r(const QString &room, const QString &guardedRooms)
{
    writeLog("check_r() \n");
    if (guardedRooms.isEmpty())
        return false;
    writeLog("list of guarded rooms is not empty... \n");
    // Kept from message to message: the list is indexed again only when it changes.
    static GuardedRoomIndex index;
    const bool guarded = index.lists(guardedRooms, room);
    writeLog(guarded ? "room is in guarded rooms list \n" : "room is not in guarded rooms list \n");
    return guarded;
}

bool CheckIsAdmin(const QString &nick, const QString &room, const VeskAccountConnection *account)
{
    writeLog("CheckIsAdmin() \n");
    const QString ownId = account != nullptr ? account->getUid() : QString();
    // Without the empty test, an empty nick would equal the empty id of a null account and be
    // exempt. Unlike the own id, "system" must match in letter case.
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
