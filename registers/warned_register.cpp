#include "registers/warned_register.h"

#include "services/diagnostic_log.h"

void AddWarned(const QString &nick)
{
    if (nick.isEmpty())
        return;
    writeLog("Adding user to warned db \n");
    warnedDb.append(nick);
}

int FindWarned(const QString &nick)
{
    const int index = nick.isEmpty() ? -1 : warnedDb.indexOf(nick);
    writeLog(index < 0 ? "User was not found in warned db \n"
                       : "Found user in warned db at specified index \n");
    return index;
}

void RemoveWarned(const QString &nick)
{
    if (nick.isEmpty())
        return;
    writeLog("Removing user form warned db \n");
    const int index = warnedDb.indexOf(nick);
    if (index >= 0)
        warnedDb.removeAt(index);
}
