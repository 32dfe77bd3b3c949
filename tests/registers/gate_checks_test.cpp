// The guarded-room gate and the exemption gate, each with its log trace.

#include "tests/support/plugin_fixture.h"

#include "registers/admin_register.h"
#include "registers/gate_checks.h"

using Lines = QStringList;

namespace {

// Calls the two gates directly and compares both their answer and the exact lines they log.
// check_r decides whether a room is among the comma-separated guarded names; CheckIsAdmin decides
// whether a sender is exempt, looking at the account's own id and the name "system" before it
// turns to the admin register. The plug-in is started first and its start-up lines are taken away,
// so each comparison sees one call only.
class GateChecksTest : public PluginFixture {
protected:
    void SetUp() override
    {
        PluginFixture::SetUp();
        ASSERT_TRUE(start());
        takeLog();
    }
};

// Logged whenever the setting holds at least one character, even if it contains no name, as with "
// , ,".
const Lines notEmpty = {"check_r() \n", "list of guarded rooms is not empty... \n"};

TEST_F(GateChecksTest, GuardedRoomIsOneOfTheCommaSeparatedNames)
{
    // Blanks are trimmed from the listed names but not from the room asked for: "lobby, chess"
    // guards "chess" and not " chess". A part of the text such as "2,ch" is no match, and neither
    // is an empty room between two commas.
    static const struct {
        const char *rooms;
        const char *room;
        bool guarded;
    } cases[] = {
        {"a,b,c", "a", true},
        {"a,b,c", "b", true},
        {"a,b,c", "c", true},
        {"a, b ,c", "b", true},
        {"lobby2,chess", "lobby2", true},
        {"lobby2,chess", "chess", true},
        {"lobby2,chess", "lobby", false},
        {"lobby2,chess", "2,ch", false},
        {"lobby2,chess", "lobby2,chess", false},
        {"Lobby", "lobby", false},
        {"lobby", "Lobby", false},
        {"lobby, chess", "chess", true},
        {"lobby, chess", " chess", false},
        {" lobby\t,\n chess ", "lobby", true},
        {" lobby\t,\n chess ", "chess", true},
        {"lobby", "lobby ", false},
        {"lobby", "lobbyx", false},
        {"lobby", "lob", false},
        {"lobby", "", false},
        {"lobby,,chess,", "", false},
        {" , ,", "", false},
        {",lobby", "lobby", true},
        {"pokój", "pokój", true},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(check_r(c.room, c.rooms), c.guarded) << c.rooms << " / " << c.room;
        EXPECT_EQ(takeLog(), notEmpty + Lines{c.guarded ? "room is in guarded rooms list \n"
                                                        : "room is not in guarded rooms list \n"})
            << c.rooms << " / " << c.room;
    }
}

TEST_F(GateChecksTest, EmptyRoomListGuardsNothing)
{
    for (const char *room : {"lobby", ""}) {
        EXPECT_FALSE(check_r(room, "")) << room;
        // With an empty setting the trace ends after its first line, whatever the room.
        EXPECT_EQ(takeLog(), Lines{"check_r() \n"}) << room;
    }
}

const Lines myself = {"CheckIsAdmin() \n", "myself \n"};
const Lines admin = {"CheckIsAdmin() \n", "checkign admin db \n", "found admin in db \n",
                     "admin detected \n"};
// This trace contains the register look-up, so it also shows that the first checks did not match.
const Lines other = {"CheckIsAdmin() \n", "checkign admin db \n", "this not admin \n",
                     "not myself or admin \n"};

TEST_F(GateChecksTest, ExemptAreTheUserItselfTheSystemAndTheRoomsAdmins)
{
    // The own id matches in any letter case, also beyond ASCII, while "system" has to match
    // exactly. An empty id matches nobody, not even an empty nick.
    static const struct {
        const char *ownId;
        const char *nick;
        bool exempt;
        Lines lines;
    } cases[] = {
        // anna is a recorded admin too: an exempt sender never reaches the register.
        {"anna", "anna", true, myself},
        {"anna", "Anna", true, myself},
        {"anna", "ANNA", true, myself},
        {"anna", "Joanna", false, other},
        {"anna", "anna2", false, other},
        {"anna", "ann", false, other},
        {"łucja", "ŁUCJA", true, myself},
        {"", "ola", false, other},
        {"", "", false, other},
        {"anna", "system", true, myself},
        {"anna", "System", false, other},
        {"anna", "system2", false, other},
        {"anna", "boss", true, admin},
        {"anna", "guest", false, other},
        {"anna", "chessboss", false, other}, // an admin of another room only
    };
    adminDb = {{"boss", "lobby", "2"}, {"chessboss", "chess", "2"}, {"anna", "lobby", "2"}};
    for (const auto &c : cases) {
        // The account is held in a variable because the gate gets only a plain pointer to it.
        const auto account = VeskHost::createAccount(&sim(), c.ownId);
        EXPECT_EQ(CheckIsAdmin(c.nick, "lobby", account.get()), c.exempt)
            << c.ownId << " / " << c.nick;
        EXPECT_EQ(takeLog(), c.lines) << c.ownId << " / " << c.nick;
    }
}

TEST_F(GateChecksTest, NullAccountHasAnEmptyId)
{
    // Without an account the outcome is that of an empty id: the look-up still takes place, and
    // "system" remains exempt.
    EXPECT_FALSE(CheckIsAdmin("ola", "lobby", nullptr));
    EXPECT_EQ(takeLog(), other);
    EXPECT_FALSE(CheckIsAdmin("", "lobby", nullptr));
    EXPECT_EQ(takeLog(), other);
    EXPECT_TRUE(CheckIsAdmin("system", "lobby", nullptr));
    EXPECT_EQ(takeLog(), myself);
}

} // namespace
