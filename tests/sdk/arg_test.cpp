/*
 * Checks what a VeskArg gives back when it is asked for each kind of value, whichever kind it was
 * built from, and that a copy does not follow its original. A conversion that does not apply gives
 * an empty text, zero, a null pointer or an empty list. The field order and starting values of
 * VeskTextFormat, the element type of the list argument, are checked as well.
 */
#include "tests/support/qt_printers.h"
#include "vesk_host.h"

#include <gtest/gtest.h>

namespace {

TEST(VeskArgTest, ConvertsOnlyWhatItHolds)
{
    // One simulated protocol supplies both the account pointer and the plug-in pointer that the
    // cases expect back unchanged.
    VeskSimProtocol protocol("sim", "me");
    VeskTextFormat run;
    run.fontSize = 9;
    const QList<VeskTextFormat> formats = {run};

    // A row names the result of all five conversions, so a value that shows up under a wrong kind
    // fails too. Text becomes a number only if the whole of it is a decimal int: "-42" gives -42,
    // while " 42" and "42a" give 0.
    const struct {
        const char *name;
        VeskArg arg;
        QString text;
        int integer;
        VeskAccountConnection *account;
        VeskPlugin *plugin;
        int formatCount;
    } cases[] = {
        {"nothing", VeskArg(), "", 0, nullptr, nullptr, 0},
        {"text", VeskArg("lobby"), "lobby", 0, nullptr, nullptr, 0},
        {"decimal text", VeskArg("-42"), "-42", -42, nullptr, nullptr, 0},
        {"text with blanks", VeskArg(" 42"), " 42", 0, nullptr, nullptr, 0},
        {"text with trailing letters", VeskArg("42a"), "42a", 0, nullptr, nullptr, 0},
        {"text past int range", VeskArg("99999999999"), "99999999999", 0, nullptr, nullptr, 0},
        {"hexadecimal text", VeskArg("0x10"), "0x10", 0, nullptr, nullptr, 0},
        {"integer", VeskArg(-7), "-7", -7, nullptr, nullptr, 0},
        {"account", VeskArg(protocol.account()), "", 0, protocol.account(), nullptr, 0},
        {"plug-in", VeskArg(static_cast<VeskPlugin *>(&protocol)), "", 0, nullptr, &protocol, 0},
        {"formats", VeskArg(formats), "", 0, nullptr, nullptr, 1},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.arg.toString(), c.text) << c.name;
        EXPECT_EQ(c.arg.toInt(), c.integer) << c.name;
        EXPECT_EQ(c.arg.toAccount(), c.account) << c.name;
        EXPECT_EQ(c.arg.toPlugin(), c.plugin) << c.name;
        EXPECT_EQ(c.arg.toTextFormatList().size(), c.formatCount) << c.name;
    }
}

TEST(VeskArgTest, CopiesKeepTheirValue)
{
    VeskTextFormat run;
    run.fontSize = 14;
    VeskArg original(QList<VeskTextFormat>{run});
    const VeskArg copy = original;
    // The original is given another kind of value, so the copy passes only if it holds the list
    // itself.
    original = VeskArg("replaced");
    ASSERT_EQ(copy.toTextFormatList().size(), 1);
    EXPECT_EQ(copy.toTextFormatList().front().fontSize, 14);
}

TEST(VeskTextFormatTest, FieldsStandInTheMessengersOrder)
{
    // Brace initialisation follows declaration order, so this fails if a field moves.
    const VeskTextFormat run{1, 2, QStringLiteral("#102030"), 4, QStringLiteral("Arial"), 6};
    EXPECT_EQ(run.offset, 1);
    EXPECT_EQ(run.length, 2);
    EXPECT_EQ(run.color, "#102030");
    EXPECT_EQ(run.fontSize, 4);
    EXPECT_EQ(run.fontFamily, "Arial");
    EXPECT_EQ(run.flags, 6);

    // There are no braces here, so the zeros have to come from the type's own defaults.
    const VeskTextFormat fresh;
    EXPECT_EQ(fresh.offset, 0);
    EXPECT_EQ(fresh.fontSize, 0);
    EXPECT_EQ(fresh.flags, 0);
    EXPECT_TRUE(fresh.color.isEmpty());
}

} // namespace
