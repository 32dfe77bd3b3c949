/*
 * Keeps the admin register in step with what the host reports about members. A join adds a record
 * when the status is an administrator's. A change adds one only for a pair not yet recorded, and
 * removes one only when the status is 0. Both read room, nick and status from the same argument
 * positions, after checking that they are there.
 */
#include "registers/membership_events.h"

#include "registers/admin_register.h"
#include "services/diagnostic_log.h"

namespace {

bool isAdminStatus(int status) { return status == 2 || status == 3 || status == 6; }

bool hasMemberArguments(const QList<VeskArg> &args)
{
    // The handlers read up to args.at(3), so fewer than four arguments would put that access out
    // of range.
    if (args.size() >= 4)
        return true;
    writeLog("membership signal arguments incomplete - ignored \n");
    return false;
}

void addAdmin(const QString &nick, const QString &room, int status)
{
    appendAdmin(AdminEntry{nick, room, QString::number(status)});
    writeLog("added admin to db \n");
}

} // namespace

void memberJoined(const QList<VeskArg> &args)
{
    writeLog("Bud_joined() \n");
    if (!hasMemberArguments(args))
        return;
    const QString room = args.at(1).toString();
    const QString nick = args.at(2).toString();
    const int status = args.at(3).toInt();
    writeLog("acc,room, nick, usr_status, bid ... \n");
    // A member who joins again while recorded gets a second record on purpose: each
    // change to 0 drops one.
    if (isAdminStatus(status))
        addAdmin(nick, room, status);
}

void memberChanged(const QList<VeskArg> &args)
{
    writeLog("Bud_chngd() \n");
    if (!hasMemberArguments(args))
        return;
    const QString room = args.at(1).toString();
    const QString nick = args.at(2).toString();
    const int status = args.at(3).toInt();
    writeLog("acc,room,bid, usr_status ... \n");
    if (FindAdmin(nick, room) < 0) {
        writeLog("User not found in admin db \n");
        if (isAdminStatus(status))
            addAdmin(nick, room, status);
        return;
    }
    // The repeated lookups are part of the traced behaviour: each writes its own lines.
    FindAdmin(nick, room);
    writeLog("user found in admin db... \n");
    // A recorded member who changes to any other status, 1 or 5 say, stays recorded, and the
    // stored statusText keeps its old value.
    if (status != 0)
        return;
    writeLog("but does not have priviledges now - removing him form db \n");
    // The lookup gives the first record of the pair, and only that one goes: after two joins as
    // admin, one change to 0 leaves a record, and FindAdmin still finds the member.
    removeAdminAt(FindAdmin(nick, room));
}
