// When the bot joins a room again and under which nick, step by step with a clock given
// in milliseconds: back-off, alternative nicks, and the refusals left to the operator.
#include "host/live/room_rejoins.h"

#include "tests/support/qt_printers.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

const QString lobby = QStringLiteral("lobby@muc");
const QString quiet = QStringLiteral("quiet@muc");

// "rejoin WAIT NICK", "stay", or "nick NICK" for a look at the nick alone.
QString describe(const RoomRejoins::Rejoin &rejoin)
{
    if (!rejoin.due)
        return QStringLiteral("stay");
    return QStringLiteral("rejoin %1 ").arg(rejoin.waitMs) + rejoin.nick;
}

using Step = std::function<QString(RoomRejoins &)>;

// The condition stays a bare pointer until the step runs, which holds because the callers pass
// string literals; the room is copied into the closure. The temporary flag lets a refusal be
// retried under the same nick: service-unavailable with true gives "rejoin 500 bot".
Step refused(const QString &room, const char *condition, bool temporary = false)
{
    return [=](RoomRejoins &rejoins) {
        return describe(rejoins.afterRefusal(room, QLatin1String(condition), temporary));
    };
}

Step left(const QString &room, LeaveCause cause, qint64 nowMs)
{
    return [=](RoomRejoins &rejoins) { return describe(rejoins.afterLeaving(room, cause, nowMs)); };
}

// Joining yields no plan, so the step shows the nick kept for the room. Success does not put back
// the first nick: after two conflicts the join at 2000 reads bot_3, and the kick that follows
// plans bot_3 again.
Step joined(const QString &room, qint64 nowMs)
{
    return [=](RoomRejoins &rejoins) {
        rejoins.joined(room, nowMs);
        return QStringLiteral("nick ") + rejoins.nick(room);
    };
}

// The nick is read back from lobby, so a conflict there has to come first for the step to show a
// change: bot_2 becomes bot again, and the next conflict starts from 500 ms.
Step reset()
{
    return [](RoomRejoins &rejoins) {
        rejoins.reset();
        return QStringLiteral("nick ") + rejoins.nick(lobby);
    };
}

// The steps act in order on one object, so an expected wait depends on the steps above it; adding
// or removing one shifts those below.
struct Scenario {
    const char *name;
    std::vector<std::pair<Step, const char *>> steps;
};

} // namespace

TEST(RoomRejoins, EachDepartureAndRefusalIsFollowedAsThePlanSays)
{
    // Refusals and departures share one doubling wait per room: 500, 1000, 2000, 4000, 8000,
    // 16000, then 30000 in place of 32000. A join counts for the first departure after it: the
    // kick at 40000 comes 40 s after the join at 0, yet the wait does not drop. 129999 - 100000 =
    // 29999 ms keeps the long wait, 230000 - 200000 = 30000 ms resets it. A "stay" does not
    // advance the wait, hence 500 after ten of them.
    const Scenario scenarios[] = {
        {"a taken nick moves on to the next alternative, each wait twice the last",
         {
             {joined(lobby, 0), "nick bot"},
             {refused(lobby, "conflict"), "rejoin 500 bot_2"},
             {refused(lobby, "conflict"), "rejoin 1000 bot_3"},
             {joined(lobby, 2000), "nick bot_3"},
             {left(lobby, LeaveCause::Kicked, 3000), "rejoin 2000 bot_3"},
             {joined(quiet, 3000), "nick bot"},
         }},
        {"a kick is followed by a join under the same nick, up to 30 s apart",
         {
             {joined(lobby, 0), "nick bot"},
             {left(lobby, LeaveCause::Kicked, 10), "rejoin 500 bot"},
             {left(lobby, LeaveCause::Kicked, 600), "rejoin 1000 bot"},
             {left(lobby, LeaveCause::Removed, 2000), "rejoin 2000 bot"},
             {left(lobby, LeaveCause::Kicked, 4000), "rejoin 4000 bot"},
             {left(lobby, LeaveCause::Kicked, 9000), "rejoin 8000 bot"},
             {left(lobby, LeaveCause::Kicked, 20000), "rejoin 16000 bot"},
             {left(lobby, LeaveCause::Kicked, 40000), "rejoin 30000 bot"},
             {left(lobby, LeaveCause::Kicked, 80000), "rejoin 30000 bot"},
             // Out again before 30 s in the room: the wait keeps growing.
             {joined(lobby, 100000), "nick bot"},
             {left(lobby, LeaveCause::Kicked, 129999), "rejoin 30000 bot"},
             // 30 s in the room: the first wait again.
             {joined(lobby, 200000), "nick bot"},
             {left(lobby, LeaveCause::Kicked, 230000), "rejoin 500 bot"},
         }},
        {"what a join cannot mend is left to the operator",
         {
             {refused(lobby, "registration-required"), "stay"},
             {refused(lobby, "not-authorized"), "stay"},
             {refused(lobby, "forbidden"), "stay"},
             {refused(lobby, "item-not-found"), "stay"},
             {refused(lobby, "not-allowed"), "stay"},
             {refused(lobby, "not-acceptable"), "stay"},
             {left(lobby, LeaveCause::Banned, 0), "stay"},
             {left(lobby, LeaveCause::AffiliationChanged, 0), "stay"},
             {left(lobby, LeaveCause::MembersOnly, 0), "stay"},
             // The connection goes with the server, and the fresh login joins again.
             {left(lobby, LeaveCause::Shutdown, 0), "stay"},
             {refused(lobby, "service-unavailable", true), "rejoin 500 bot"},
             {refused(lobby, "conflict", false), "rejoin 1000 bot_2"},
         }},
        {"a fresh login starts every room afresh",
         {
             {refused(lobby, "conflict"), "rejoin 500 bot_2"},
             {refused(quiet, "conflict"), "rejoin 500 bot_2"},
             {reset(), "nick bot"},
             {refused(lobby, "conflict"), "rejoin 500 bot_2"},
         }},
    };
    for (const Scenario &scenario : scenarios) {
        SCOPED_TRACE(scenario.name);
        RoomRejoins rejoins(QStringLiteral("bot"));
        for (size_t index = 0; index < scenario.steps.size(); ++index) {
            SCOPED_TRACE(index + 1);
            // Running the step changes the object under test, so it is called once, inside the
            // check. EXPECT goes on after a mismatch, and later failures in the same scenario may
            // follow from the first.
            EXPECT_EQ(scenario.steps.at(index).first(rejoins),
                      QLatin1String(scenario.steps.at(index).second));
        }
    }
}

TEST(RoomRejoins, AlternativeNicksCountFromTwo)
{
    // The suffix is the number of conflicts plus one, and zero conflicts leave the nick bare, so
    // no alternative ends in _1.
    const std::pair<int, const char *> cases[] = {
        {0, "guard"}, {1, "guard_2"}, {2, "guard_3"}, {41, "guard_42"}};
    for (const auto &[conflicts, nick] : cases)
        EXPECT_EQ(RoomRejoins::alternativeNick(QStringLiteral("guard"), conflicts),
                  QLatin1String(nick));
}
