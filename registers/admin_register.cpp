#include "registers/admin_register.h"

#include "registers/list_index.h"
#include "services/diagnostic_log.h"

#include <QPair>

namespace {

using AdminKey = QPair<QString, QString>;

AdminKey keyOf(const AdminEntry &entry) { return AdminKey(entry.nick, entry.room); }

// Finds a (nick, room) pair without scanning the register; the register stays the
// ordered list, records for the same pair included.
ListIndex<AdminEntry, AdminKey, keyOf> &adminIndex()
{
    static ListIndex<AdminEntry, AdminKey, keyOf> index;
    return index;
}

} // namespace

int FindAdmin(const QString &nick, const QString &room)
{
    writeLog("checkign admin db \n");
    const int index = adminIndex().indexOf(adminDb, AdminKey(nick, room));
    writeLog(index >= 0 ? "found admin in db \n" : "this not admin \n");
    return index;
}

void appendAdmin(const AdminEntry &entry) { adminIndex().append(adminDb, entry); }

void removeAdminAt(int index) { adminIndex().removeAt(adminDb, index); }
