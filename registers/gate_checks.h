// The two gates of the message screening: is the room guarded, is the sender exempt.
// Both trace every decision in the log and keep no state.
#pragma once

#include <QString>
#include <QStringList>

class VeskAccountConnection;

// True when `room` equals one of the comma-separated names of the "rooms" setting,
// each name trimmed of surrounding white space; empty names are ignored.
bool check_r(const QString &room, const QString &guardedRooms);

// The names that check_r compares a room with, in the order of the setting.
QStringList guardedRoomNames(const QString &guardedRooms);

// True when the sender is exempt from screening: the user itself (the nick equals the
// account's own id, ignoring case), the server's "system" sender, or a recorded admin
// of `room`. A null account has an empty id, which matches no nick.
bool CheckIsAdmin(const QString &nick, const QString &room, const VeskAccountConnection *account);
