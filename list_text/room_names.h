// The guarded-rooms setting as the room gate reads it: comma-separated names, each
// trimmed of surrounding white space, empty names ignored. Shared by the plug-in, whose
// gate asks the index below for every message, and vesk-settings, which shows the names
// under the setting as the gate will compare room ids with them.
#pragma once

#include <QSet>
#include <QString>
#include <QStringList>
#include <QStringView>

// The setting that holds the guarded rooms.
inline constexpr char guardedRoomsKey[] = "rooms";

// The names of `guardedRooms` in the order of the text, duplicates kept.
QStringList guardedRoomNames(const QString &guardedRooms);

// Whether a room is one of the names of a guarded-rooms text: equal to one exactly,
// letter case and inner white space counting. The names of the text asked about last
// are kept in a hash, so an answer costs the same for any length of list. The setting
// is read afresh for every message, and a copy of an unchanged setting shares its text:
// that is seen at no cost, and only a text that shares nothing with the last one is
// compared, and indexed anew when it differs.
class GuardedRoomIndex {
public:
    bool lists(const QString &guardedRooms, const QString &room);

private:
    // The text the names are views of, kept unchanged while they are.
    QString m_indexed;
    // The text asked about last, equal to m_indexed but perhaps not sharing it.
    QString m_last;
    QSet<QStringView> m_names;
};
