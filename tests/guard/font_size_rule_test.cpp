// The font-size rule: the window between the two limits, the first run only, and the
// server's system messages let through.

#include "tests/guard/guard_fixture.h"

#include "guard/font_size_rule.h"
#include "registers/warned_register.h"
#include "services/settings_keys.h"

namespace {

using Lines = QStringList;

// The trace of a message that got past the system-message check. A system message stops after the
// first of these two lines, so tests of ordinary messages build their expected trace on this list.
const Lines judged = {"checking font size \n", "msg does not contain system msg \n"};
const char *const warningsOn = "Warning set active \n";
const char *const warningsOff = "Users will not be warned if they break rules, instead kicked \n";

// Keeps the order of `sizes`, which matters because the rule looks at the first run only.
QList<VeskTextFormat> runs(std::initializer_list<int> sizes)
{
    QList<VeskTextFormat> formats;
    for (int size : sizes)
        formats += formatRun(size);
    return formats;
}

// Switches the rule on with different texts for the warning and the kick, so that a test can tell
// which of them was sent.
class FontSizeRuleTest : public GuardFixture {
protected:
    void SetUp() override
    {
        GuardFixture::SetUp();
        setChecked(SettingKey::fontSizeSet, true);
        setText(SettingKey::fontSizeWarningText, "size warning");
        setText(SettingKey::fontSizeKickText, "size kick");
    }

    // The kick stanza expected for `nick` in the room "lobby". Its text must stay the same as the
    // kick text set in `SetUp`.
    QString kick(const QString &nick = "ola")
    {
        return stanza("lobby", nick, prefix(nick) + "size kick");
    }
};

TEST_F(FontSizeRuleTest, SizeOutsideTheLimitsIsKicked)
{
    // Both limits are allowed sizes. With the minimum above the maximum nothing passes: for 10 and
    // 5, size 7 is below the minimum and size 10 is above the maximum. In {10, 50, 1} only the 10
    // counts, so there is no offence.
    static const struct {
        const char *name;
        int min;
        int max;
        QList<VeskTextFormat> formats;
        bool offence;
    } cases[] = {
        {"equal to the minimum", 6, 12, runs({6}), false},
        {"equal to the maximum", 6, 12, runs({12}), false},
        {"inside", 6, 12, runs({9}), false},
        {"below the minimum", 6, 12, runs({5}), true},
        {"above the maximum", 6, 12, runs({13}), true},
        {"one allowed size", 8, 8, runs({8}), false},
        {"zero with a zero minimum", 0, 12, runs({0}), false},
        {"negative size", 0, 12, runs({-1}), true},
        {"minimum above maximum, between", 10, 5, runs({7}), true},
        {"minimum above maximum, at the minimum", 10, 5, runs({10}), true},
        {"later run outside", 6, 12, runs({10, 50, 1}), false},
        {"only the first run outside", 6, 12, runs({50, 10}), true},
    };
    for (const auto &c : cases) {
        setIntValue(SettingKey::fontSizeMin, c.min);
        setIntValue(SettingKey::fontSizeMax, c.max);
        // Stanzas pile up over the cases; without this the count below would include earlier
        // kicks.
        sent.clear();
        // The warning option line is expected with or without an offence; only an offence adds the
        // kick.
        const Lines expected =
            judged + Lines{warningsOff} + (c.offence ? Lines{asLogged(kick())} : Lines{});
        EXPECT_EQ(ruleLines(screen("ola", "hello", c.formats)), expected) << c.name;
        EXPECT_EQ(sentStanzas().size(), c.offence ? 1 : 0) << c.name;
    }
}

TEST_F(FontSizeRuleTest, WarnedFirstThenKickedWithTheFullTrace)
{
    warnFirst();
    // The first offence stores the user and sends the warning text alone.
    EXPECT_EQ(ruleLines(screen("ola", "hello", 20)),
              (judged + Lines{warningsOn, "User was not found in warned db \n",
                              "User is not in warned database - saving his username and warning "
                              "him for font size\n",
                              "Adding user to warned db \n"}));
    ASSERT_EQ(sentMessages().size(), 1);
    EXPECT_EQ(sentMessages().at(0).text, prefix("ola") + "size warning");

    // The second offence finds the stored user, logs that twice, and kicks. The kick and the
    // removal are expected as one entry, hence the `+` between them.
    EXPECT_EQ(ruleLines(screen("ola", "hello", 20)),
              (judged + Lines{warningsOn, "Found user in warned db at specified index \n",
                              "Found user in warned db at specified index \n",
                              "User is in warned database - kicking for fontsize \n",
                              asLogged(kick()) + "Removing user form warned db \n"}));
    EXPECT_EQ(sentStanzas(), QStringList{kick()});
    // The kick also takes the user out of the warned database.
    EXPECT_TRUE(warnedDb.isEmpty());
}

TEST_F(FontSizeRuleTest, AllowedSizeStillWritesTheWarningOptionLine)
{
    EXPECT_EQ(ruleLines(screen("ola", "hello", 10)), judged + Lines{warningsOff});
    warnFirst();
    EXPECT_EQ(ruleLines(screen("ola", "hello", 10)), judged + Lines{warningsOn});
    EXPECT_TRUE(sent.isEmpty());
}

TEST_F(FontSizeRuleTest, SystemMessagesAreNotJudged)
{
    // The domain macro is joined to its neighbours as a string literal, so it must expand to one.
    const QString marker = "/" KESTRIX_CHAT_DOMAIN "/regulamin-czat.html";
    EXPECT_EQ(systemMarker(), marker);
    const QString texts[] = {
        "Zasady: https://" + marker,
        marker,
        "see " + marker.toUpper(),
        "see /" + QString(KESTRIX_CHAT_DOMAIN).toUpper() + "/Regulamin-Czat.HTML now",
    };
    for (const QString &text : texts) {
        // Size 99 gets an ordinary message kicked, as the loop below shows, so here only the
        // marker, in whatever case and position, spares the sender.
        EXPECT_EQ(ruleLines(screen("ola", text, 99)), Lines{"checking font size \n"})
            << text.toStdString();
    }
    EXPECT_TRUE(sent.isEmpty());
    // Another domain's page, or the page alone, is an ordinary message.
    for (const QString &text :
         {QString("/other.example/regulamin-czat.html"), QString("regulamin-czat.html")}) {
        EXPECT_EQ(ruleLines(screen("ola", text, 99)),
                  (judged + Lines{warningsOff, asLogged(kick())}))
            << text.toStdString();
    }
}

TEST_F(FontSizeRuleTest, MessageWithoutFormatRunsIsNotJudged)
{
    // An empty list of runs leaves no size to judge, yet the trace is that of an allowed size.
    EXPECT_EQ(ruleLines(screen("ola", "hello", QList<VeskTextFormat>())),
              judged + Lines{warningsOff});
    warnFirst();
    EXPECT_EQ(ruleLines(screen("ola", "hello", QList<VeskTextFormat>())),
              judged + Lines{warningsOn});
    EXPECT_TRUE(sent.isEmpty());
    EXPECT_TRUE(warnedDb.isEmpty());
}

TEST_F(FontSizeRuleTest, SwitchedOffWritesNothing)
{
    setChecked(SettingKey::fontSizeSet, false);
    warnFirst();
    // Even the opening "checking" line is absent, although size 99 would otherwise be an offence.
    EXPECT_EQ(ruleLines(screen("ola", "hello", 99)), Lines{});
    EXPECT_TRUE(sent.isEmpty());
}

} // namespace
