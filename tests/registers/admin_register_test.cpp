// The room admin register and the membership events that feed it, as the log traces
// them.

#include "tests/support/plugin_fixture.h"

#include "registers/admin_register.h"

using Lines = QStringList;

// Found by QList's comparison through the record's own (global) namespace.
static bool operator==(const AdminEntry &a, const AdminEntry &b)
{
    // The status text counts too, so a record whose status was rewritten is not equal to the old
    // one.
    return a.nick == b.nick && a.room == b.room && a.statusText == b.statusText;
}

namespace {

using Entries = QList<AdminEntry>;

// These lines open the trace of each event, before its arguments are judged; what follows them
// depends on the status and on the register.
const Lines joinedHead = {"Bud_joined() \n", "acc,room, nick, usr_status, bid ... \n"};
const Lines changedHead = {"Bud_chngd() \n", "acc,room,bid, usr_status ... \n"};
const Lines lookupFound = {"checkign admin db \n", "found admin in db \n"};
const Lines lookupMissed = {"checkign admin db \n", "this not admin \n"};
const Lines added = {"added admin to db \n"};

// Starts the plug-in before each test, so that simulated membership events reach its handlers, and
// then empties the collected log. The tests set or fill the global adminDb, send events and
// compare both the register and the lines logged since the last takeLog().
class AdminRegisterTest : public PluginFixture {
protected:
    void SetUp() override
    {
        PluginFixture::SetUp();
        ASSERT_TRUE(start());
        takeLog();
    }

    // What the register holds, readable in a failure message.
    static QStringList records()
    {
        // One record becomes a text such as "ola@lobby:2": nick, room, status.
        QStringList out;
        for (const AdminEntry &entry : adminDb)
            out << entry.nick + "@" + entry.room + ":" + entry.statusText;
        return out;
    }
};

TEST_F(AdminRegisterTest, FindAdminMatchesNickAndRoomExactly)
{
    // The pair ola and lobby stands at index 1 and again at index 3; the look-up must answer 1,
    // the first match. ann and chess each occur, but not together, so that pair gives -1.
    adminDb = {
        {"ola", "chess", "2"}, {"ola", "lobby", "3"}, {"ann", "lobby", "6"}, {"ola", "lobby", "2"}};
    static const struct {
        const char *nick;
        const char *room;
        int index;
    } cases[] = {
        {"ola", "chess", 0},  {"ola", "lobby", 1},  {"ann", "lobby", 2}, {"ann", "chess", -1},
        {"Ola", "lobby", -1}, {"ola", "Lobby", -1}, {"ol", "lobby", -1}, {"", "", -1},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(FindAdmin(c.nick, c.room), c.index) << c.nick << "@" << c.room;
        EXPECT_EQ(takeLog(), c.index < 0 ? lookupMissed : lookupFound) << c.nick << "@" << c.room;
    }
}

TEST_F(AdminRegisterTest, MembershipEventsTraceAndChangeTheRegister)
{
    const Entries olaAdmin = {{"ola", "lobby", "2"}};
    // The number of look-up traces is part of the expectation. A join makes none, which is why
    // joining while recorded adds a second, equal record. A change to 0 of a recorded nick makes
    // three look-ups, the last one after the line about the removal. A change to 3 makes two and
    // leaves the recorded "2" as it is.
    static const struct {
        const char *name;
        Entries before;
        bool joined; // else changed
        int status;
        Lines lines;
        Entries after;
    } cases[] = {
        {"joined 2", {}, true, 2, joinedHead + added, {{"ola", "lobby", "2"}}},
        {"joined 3", {}, true, 3, joinedHead + added, {{"ola", "lobby", "3"}}},
        {"joined 6", {}, true, 6, joinedHead + added, {{"ola", "lobby", "6"}}},
        {"joined 0", {}, true, 0, joinedHead, {}},
        {"joined 1", {}, true, 1, joinedHead, {}},
        {"joined -2", {}, true, -2, joinedHead, {}},
        {"joined 2 while recorded",
         olaAdmin,
         true,
         2,
         joinedHead + added,
         {{"ola", "lobby", "2"}, {"ola", "lobby", "2"}}},
        {"changed to 6, not recorded",
         {},
         false,
         6,
         changedHead + lookupMissed + Lines{"User not found in admin db \n"} + added,
         {{"ola", "lobby", "6"}}},
        {"changed to 1, not recorded",
         {},
         false,
         1,
         changedHead + lookupMissed + Lines{"User not found in admin db \n"},
         {}},
        {"changed to 0, not recorded",
         {{"ola", "chess", "2"}},
         false,
         0,
         changedHead + lookupMissed + Lines{"User not found in admin db \n"},
         {{"ola", "chess", "2"}}},
        {"changed to 0, recorded",
         olaAdmin,
         false,
         0,
         changedHead + lookupFound + lookupFound +
             Lines{"user found in admin db... \n",
                   "but does not have priviledges now - removing him form db \n"} +
             lookupFound,
         {}},
        {"changed to 3, recorded with 2", olaAdmin, false, 3,
         changedHead + lookupFound + lookupFound + Lines{"user found in admin db... \n"}, olaAdmin},
    };
    for (const auto &c : cases) {
        // Replaces the whole register, so no case depends on what the one before it left behind.
        adminDb = c.before;
        if (c.joined)
            join("lobby", "ola", c.status);
        else
            changeStatus("lobby", "ola", c.status);
        // Taking the log also empties it, so the next case is compared with its own lines only.
        EXPECT_EQ(takeLog(), c.lines) << c.name;
        EXPECT_TRUE(adminDb == c.after) << c.name << ": " << records().join(", ").toStdString();
    }
}

TEST_F(AdminRegisterTest, RecordedAdminStaysForEveryCodeButZero)
{
    // Codes such as 1, which would not get a new nick recorded, still do not remove an existing
    // record, and 3 or 6 do not rewrite its status: it stays "2".
    for (int status : {1, 2, 3, 4, 5, 6, 7, -1}) {
        adminDb = {{"ola", "lobby", "2"}};
        changeStatus("lobby", "ola", status);
        EXPECT_EQ(records(), QStringList{"ola@lobby:2"}) << status;
    }
}

TEST_F(AdminRegisterTest, ChangeToZeroRemovesOnlyTheFirstRecordOfThePair)
{
    // The register now holds ola@lobby:2, ola@chess:2 and ola@lobby:6. The first change to 0 takes
    // away index 0, which moves the later lobby record to index 1; the second change removes that
    // one as well.
    join("lobby", "ola", 2);
    join("chess", "ola", 2);
    join("lobby", "ola", 6);
    changeStatus("lobby", "ola", 0);
    EXPECT_EQ(records(), (QStringList{"ola@chess:2", "ola@lobby:6"}));
    EXPECT_EQ(FindAdmin("ola", "lobby"), 1);
    changeStatus("lobby", "ola", 0);
    EXPECT_EQ(records(), QStringList{"ola@chess:2"});
}

TEST_F(AdminRegisterTest, EventsAreReadByPosition)
{
    // The account and the member id play no part; the status may arrive as a text.
    fire("sim", "conference_buddy_joined",
         {VeskArg(), VeskArg("lobby"), VeskArg("ola"), VeskArg("3"), VeskArg("id-7")});
    // This event has no fifth argument, while the join above has one. Room, nick and status are at
    // positions 1, 2 and 3 in both, and ann, not recorded so far, is added by the change to 6.
    fire("sim", "conference_buddy_changed",
         {VeskArg(), VeskArg("chess"), VeskArg("ann"), VeskArg(6)});
    EXPECT_EQ(records(), (QStringList{"ola@lobby:3", "ann@chess:6"}));
}

TEST_F(AdminRegisterTest, ShortArgumentListsAreIgnored)
{
    // Lists of zero, one and three arguments; the last ends just before the status, which is the
    // fourth.
    const QList<VeskArg> shortLists[] = {
        {},
        {VeskArg(sim().account())},
        {VeskArg(sim().account()), VeskArg("lobby"), VeskArg("ola")},
    };
    for (const QList<VeskArg> &args : shortLists) {
        fire("sim", "conference_buddy_joined", args);
        fire("sim", "conference_buddy_changed", args);
        // The opening line is logged before the arguments are counted, but the line naming them is
        // not reached.
        EXPECT_EQ(takeLog(),
                  (Lines{"Bud_joined() \n", "membership signal arguments incomplete - ignored \n",
                         "Bud_chngd() \n", "membership signal arguments incomplete - ignored \n"}))
            << args.size() << " arguments";
        EXPECT_TRUE(adminDb.isEmpty()) << args.size() << " arguments";
    }
    // Four are enough for a join: the member id is not read.
    fire("sim", "conference_buddy_joined",
         {VeskArg(sim().account()), VeskArg("lobby"), VeskArg("ola"), VeskArg(2)});
    EXPECT_EQ(records(), QStringList{"ola@lobby:2"});
}

} // namespace
