// The membership handlers, for "conference_buddy_joined" and "conference_buddy_changed":
// they record a member with status 2, 3 or 6 as an admin of the room in the admin
// register, and a change to status 0 drops one record of that member. Both read
// arguments 1 (room), 2 (nick) and 3 (status); a shorter list is logged and ignored.
#pragma once

#include "vesk_plugin.h"

void memberJoined(const QList<VeskArg> &args);
void memberChanged(const QList<VeskArg> &args);
