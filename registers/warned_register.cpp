/*
 * Keeps a list of warned nicks searchable through one index, which is handed the list on each
 * append, search and removal. Changes to the list here go through that index.
 */
#include "registers/warned_register.h"

#include "registers/list_index.h"
#include "services/diagnostic_log.h"

namespace {

// The entry is its own key.
QString nickOf(const QString &entry) { return entry; }

// Finds a nick without scanning the register; the register stays the ordered list.
ListIndex<QString, QString, nickOf> &warnedIndex()
{
    // Built on first use, then shared by all three functions.
    static ListIndex<QString, QString, nickOf> index;
    return index;
}

} // namespace

void AddWarned(const QString &nick)
{
    if (nick.isEmpty())
        return;
    writeLog("Adding user to warned db \n");
    warnedIndex().append(warnedDb, nick);
}

int FindWarned(const QString &nick)
{
    const int index = nick.isEmpty() ? -1 : warnedIndex().indexOf(warnedDb, nick);
    writeLog(index < 0 ? "User was not found in warned db \n"
                       : "Found user in warned db at specified index \n");
    return index;
}

void RemoveWarned(const QString &nick)
{
    if (nick.isEmpty())
        return;
    writeLog("Removing user form warned db \n");
    const int index = warnedIndex().indexOf(warnedDb, nick);
    // A nick that is not in the list gives -1, which must not reach removeAt.
    if (index >= 0)
        warnedIndex().removeAt(warnedDb, index);
}
