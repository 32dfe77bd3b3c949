// The two gates of the message screening: is the room guarded, is the sender exempt.
// Both trace every decision in the log. Neither keeps state that could change an
// answer; the room gate keeps the names of the last list it was given, indexed.
#pragma once

#include <QString>

class VeskAccountConnection;

// True when `room` is one of the names of the "rooms" setting, as guardedRoomNames
// reads them (list_text/room_names.h).
bool check_r(const QString &room, const QString &guardedRooms);

// True when the sender is exempt from screening: the user itself (the nick equals the
// account's own id, ignoring case), the server's "system" sender, or a recorded admin
// of `room`. A null account has an empty id, which matches no nick.
bool CheckIsAdmin(const QString &nick, const QString &room, const VeskAccountConnection *account);
