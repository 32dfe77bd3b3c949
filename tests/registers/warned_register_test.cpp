// The warned-nick register: what it stores, finds and removes, and the line each call
// writes.

#include "tests/support/plugin_fixture.h"

#include "registers/warned_register.h"

using Lines = QStringList;

namespace {

// Each lookup is compared with one of these two lines character for character, the blank and line
// break at the end included.
const char *const notFound = "User was not found in warned db \n";
const char *const found = "Found user in warned db at specified index \n";

class WarnedRegisterTest : public PluginFixture {
protected:
    // The start-up itself may write to the log, so its lines are taken away here and a test's
    // first takeLog() gives only what its own calls wrote. If start() fails, the fatal assertion
    // keeps the test body from running.
    void SetUp() override
    {
        PluginFixture::SetUp();
        ASSERT_TRUE(start());
        takeLog();
    }
};

TEST_F(WarnedRegisterTest, FindGivesTheFirstEqualEntryOrMinusOne)
{
    static const struct {
        const char *name;
        QStringList entries;
        QString nick;
        int index;
    } cases[] = {
        {"empty register", {}, "ola", -1},
        {"only entry", {"ola"}, "ola", 0},
        {"last of three", {"a", "b", "c"}, "c", 2},
        {"first of two copies", {"x", "ola", "y", "ola"}, "ola", 1},
        {"case differs", {"Ola"}, "ola", -1},
        {"prefix of an entry", {"olaf"}, "ola", -1},
        {"entry is a prefix", {"ola"}, "olaf", -1},
        // An empty nick is never found, even where the list holds an empty text.
        {"empty nick", {"", "ola"}, "", -1},
    };
    // Each case assigns warnedDb directly, not through AddWarned, so a lookup has to answer for
    // the list as it stands now and not for the one before.
    for (const auto &c : cases) {
        warnedDb = c.entries;
        EXPECT_EQ(FindWarned(c.nick), c.index) << c.name;
        // A lookup writes exactly one line, also for the empty nick, and the list stays as it was.
        EXPECT_EQ(takeLog(), Lines{c.index < 0 ? notFound : found}) << c.name;
        EXPECT_EQ(warnedDb, c.entries) << c.name;
    }
}

TEST_F(WarnedRegisterTest, AddAppendsWithoutLookingFirst)
{
    AddWarned("ola");
    AddWarned("ann");
    AddWarned("ola");
    EXPECT_EQ(warnedDb, (QStringList{"ola", "ann", "ola"}));
    // The second "ola" writes the same line as the first: nothing reports a duplicate.
    EXPECT_EQ(takeLog(), (Lines{"Adding user to warned db \n", "Adding user to warned db \n",
                                "Adding user to warned db \n"}));
}

TEST_F(WarnedRegisterTest, EmptyNickIsNeverStoredAndRemovingItWritesNothing)
{
    warnedDb = QStringList{"ola"};
    AddWarned("");
    RemoveWarned("");
    EXPECT_EQ(warnedDb, QStringList{"ola"});
    // One check covers both calls, so adding an empty nick has to be as silent as removing one.
    EXPECT_EQ(takeLog(), Lines{});
}

TEST_F(WarnedRegisterTest, RemoveTakesOnlyTheFirstCopyAndLaterEntriesMoveUp)
{
    warnedDb = QStringList{"a", "b", "c"};
    RemoveWarned("a");
    EXPECT_EQ(warnedDb, (QStringList{"b", "c"}));
    // "c" stood at 2 and is found at 1 once "a" has gone.
    EXPECT_EQ(FindWarned("c"), 1);

    warnedDb = QStringList{"x", "y", "x"};
    RemoveWarned("x");
    EXPECT_EQ(warnedDb, (QStringList{"y", "x"}));
    EXPECT_EQ(FindWarned("x"), 1);
    // The log was not taken in between, so it holds both halves in call order: remove, find,
    // remove, find.
    EXPECT_EQ(takeLog(), (Lines{"Removing user form warned db \n", found,
                                "Removing user form warned db \n", found}));
}

TEST_F(WarnedRegisterTest, RemoveTakesTheEntryWhereverItStands)
{
    static const struct {
        const char *name;
        QStringList entries;
        QString nick;
        QStringList after;
    } cases[] = {
        {"middle", {"a", "b", "c"}, "b", {"a", "c"}},
        {"last", {"a", "b", "c"}, "c", {"a", "b"}},
        {"first copy behind others", {"a", "x", "b", "x"}, "x", {"a", "b", "x"}},
    };
    for (const auto &c : cases) {
        warnedDb = c.entries;
        RemoveWarned(c.nick);
        EXPECT_EQ(warnedDb, c.after) << c.name;
        // Finding the entry to remove must not write the line that FindWarned writes.
        EXPECT_EQ(takeLog(), Lines{"Removing user form warned db \n"}) << c.name;
    }
}

TEST_F(WarnedRegisterTest, RemovingAnAbsentNickWritesTheLineAndChangesNothing)
{
    warnedDb = QStringList{"Ola", "ann"};
    RemoveWarned("ola");
    EXPECT_EQ(warnedDb, (QStringList{"Ola", "ann"}));
    // The line is written whether or not an entry matches; "Ola" stays because case counts.
    EXPECT_EQ(takeLog(), Lines{"Removing user form warned db \n"});
}

} // namespace
