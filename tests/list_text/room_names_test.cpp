// The names of the guarded-rooms list, and the look-up of a room among them.

#include "tests/support/qt_printers.h"

#include "list_text/room_names.h"

#include <gtest/gtest.h>

namespace {

const struct {
    const char *name;
    QString text;
    QStringList names;
} listCases[] = {
    {"empty", "", {}},
    {"only commas and blanks", ",, ,", {}},
    {"one name", "lobby", {"lobby"}},
    {"two names", "lobby2,chess", {"lobby2", "chess"}},
    {"trimmed", " lobby\t,\n chess ", {"lobby", "chess"}},
    {"trimmed of Unicode white space", QString::fromUtf16(u"\u00a0lobby\u3000"), {"lobby"}},
    {"empty names skipped", ",lobby,,chess,", {"lobby", "chess"}},
    {"inner blanks kept", "my  room", {"my  room"}},
    {"letter case kept", "Lobby,LOBBY", {"Lobby", "LOBBY"}},
    {"duplicates kept", "a,a", {"a", "a"}},
    {"Polish letters",
     QString::fromUtf8("pokój,łódź"),
     {QString::fromUtf8("pokój"), QString::fromUtf8("łódź")}},
};

TEST(RoomNamesTest, NamesAreTheTrimmedNonEmptyPiecesBetweenCommas)
{
    for (const auto &c : listCases)
        EXPECT_EQ(guardedRoomNames(c.text), c.names) << c.name;
}

TEST(RoomNamesTest, ARoomIsListedWhenItIsOneOfTheNames)
{
    for (const auto &c : listCases) {
        // The names, and the pieces of the text around them that are not names.
        QStringList rooms = c.names;
        rooms << c.text.split(QLatin1Char(',')) << c.text;
        for (const QString &name : c.names)
            rooms << name.toUpper() << name + QLatin1Char(' ') << name.left(name.size() - 1);
        for (const QString &room : rooms)
            EXPECT_EQ(listsRoom(c.text, room), c.names.contains(room))
                << c.name << ": '" << room.toStdString() << "'";
    }
}

} // namespace
