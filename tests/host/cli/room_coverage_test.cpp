// The warnings about rooms the account joins and the settings do not guard, and names the
// settings guard that the account does not join.
#include "host/cli/room_coverage.h"

#include "tests/support/qt_printers.h"

#include <gtest/gtest.h>

// Checks the warnings for a list of joined rooms against one comma-separated string of guarded
// rooms. Each table row gives both inputs and the complete list expected back, so a change in
// wording, order or number of warnings fails the row. The expected texts are joined from shared
// fragments, and SCOPED_TRACE names the row in a failure.
TEST(RoomCoverageTest, JoinedAndGuardedRoomsAreComparedAsThePluginComparesThem)
{
    const QString lobby = QStringLiteral("lobby@conference.example.org");
    const QString staff = QStringLiteral("staff@conference.example.org");
    const QString notScreened = QStringLiteral(", which the settings' \"rooms\" do not guard: "
                                               "its messages are not screened");
    const QString guardsNothing = QStringLiteral("\", which the account does not join: it "
                                                 "guards nothing");
    static const QString hint = QStringLiteral(" (write the room's whole address as the "
                                               "account file has it: ");
    const struct {
        const char *name;
        QStringList joined;
        QString guarded;
        // Order counts: the warning about an unguarded joined room stands before the one about a
        // guarded name that matches nothing. A name guarded twice is warned about once.
        QStringList warnings;
    } cases[] = {
        {"the same rooms, white space and order aside",
         {lobby, staff},
         QStringLiteral("  ") + staff + QStringLiteral(" ,") + lobby + QStringLiteral(","),
         {}},
        {"nothing guarded",
         {lobby},
         QString(),
         {QStringLiteral("the bot joins ") + lobby + notScreened}},
        {"a short name",
         {lobby},
         QStringLiteral("lobby"),
         {QStringLiteral("the bot joins ") + lobby + notScreened,
          QStringLiteral("the settings' \"rooms\" guard \"lobby") + guardsNothing + hint + lobby +
              QLatin1Char(')')}},
        {"another letter case",
         {lobby},
         QStringLiteral("Lobby@conference.example.org"),
         {QStringLiteral("the bot joins ") + lobby + notScreened,
          QStringLiteral("the settings' \"rooms\" guard \"Lobby@conference.example.org") +
              guardsNothing + hint + lobby + QLatin1Char(')')}},
        {"a room no joined room resembles, named twice",
         {lobby},
         lobby + QStringLiteral(",") + staff + QStringLiteral(",") + staff,
         {QStringLiteral("the settings' \"rooms\" guard \"") + staff + guardsNothing}},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        EXPECT_EQ(roomCoverageWarnings(testCase.joined, testCase.guarded), testCase.warnings);
    }
}
