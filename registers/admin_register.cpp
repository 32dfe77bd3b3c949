#include "registers/admin_register.h"

#include "services/diagnostic_log.h"

int FindAdmin(const QString &nick, const QString &room)
{
    writeLog("checkign admin db \n");
    for (int index = 0; index < adminDb.size(); ++index) {
        const AdminEntry &entry = adminDb.at(index);
        if (entry.nick == nick && entry.room == room) {
            writeLog("found admin in db \n");
            return index;
        }
    }
    writeLog("this not admin \n");
    return -1;
}
