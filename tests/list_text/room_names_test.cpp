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
    // One index for every case, as the gate keeps one: each case changes the text.
    GuardedRoomIndex index;
    for (const auto &c : listCases) {
        // The names, and the pieces of the text around them that are not names.
        QStringList rooms = c.names;
        rooms << c.text.split(QLatin1Char(',')) << c.text;
        for (const QString &name : c.names)
            rooms << name.toUpper() << name + QLatin1Char(' ') << name.left(name.size() - 1);
        for (const QString &room : rooms)
            EXPECT_EQ(index.lists(c.text, room), c.names.contains(room))
                << c.name << ": '" << room.toStdString() << "'";
    }
}

// The setting is read afresh for every message: a text changed in place, an equal text
// in a buffer of its own and a text changed back must each be answered for what it
// holds at that moment.
TEST(RoomNamesTest, TheIndexFollowsEveryChangeOfTheText)
{
    GuardedRoomIndex index;
    QString rooms = QStringLiteral("lobby,chess");
    EXPECT_TRUE(index.lists(rooms, "chess"));
    rooms.replace(QStringLiteral("chess"), QStringLiteral("garden"));
    EXPECT_FALSE(index.lists(rooms, "chess"));
    EXPECT_TRUE(index.lists(rooms, "garden"));
    rooms[0] = QLatin1Char('L');
    EXPECT_FALSE(index.lists(rooms, "lobby"));
    EXPECT_TRUE(index.lists(rooms, "Lobby"));
    // Equal texts that share nothing with each other.
    const QString copy(rooms.constData(), rooms.size());
    EXPECT_TRUE(index.lists(copy, "Lobby"));
    EXPECT_TRUE(index.lists(rooms, "garden"));
    EXPECT_FALSE(index.lists(QString(), "Lobby"));
    EXPECT_FALSE(index.lists(QStringLiteral(""), ""));
    EXPECT_TRUE(index.lists(copy, "garden"));
    rooms.clear();
    EXPECT_FALSE(index.lists(rooms, "garden"));
    rooms += QStringLiteral("garden");
    EXPECT_TRUE(index.lists(rooms, "garden"));
}

// Each name found at every position of a long list, and nothing else.
TEST(RoomNamesTest, EveryNameOfALongListIsListed)
{
    QStringList names;
    for (int n = 0; n < 20000; ++n)
        names << QStringLiteral("room%1@conference.example").arg(n);
    const QString rooms = names.join(QStringLiteral(", "));
    GuardedRoomIndex index;
    for (const QString &name : qAsConst(names)) {
        ASSERT_TRUE(index.lists(rooms, name)) << name.toStdString();
        ASSERT_FALSE(index.lists(rooms, name + QLatin1Char('x'))) << name.toStdString();
    }
    EXPECT_FALSE(index.lists(rooms, "room20000@conference.example"));
}

} // namespace
