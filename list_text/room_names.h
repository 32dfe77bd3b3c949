// The guarded-rooms setting as the room gate reads it: comma-separated names, each
// trimmed of surrounding white space, empty names ignored. Pure functions of the text,
// shared by the plug-in and vesk-settings, which shows the names under the setting as
// the gate will compare room ids with them.
#pragma once

#include <QString>
#include <QStringList>

// The setting that holds the guarded rooms.
inline constexpr char guardedRoomsKey[] = "rooms";

// The names of `guardedRooms` in the order of the text, duplicates kept.
QStringList guardedRoomNames(const QString &guardedRooms);
// True when `room` equals one of the names, exactly: letter case and inner white space
// count. Makes no copies, as the gate asks it for every message.
bool listsRoom(const QString &guardedRooms, const QString &room);
