// The road of one room message: the bot.info reply, the two gates, the snapshot and the
// anti-flood switch, and argument lists the handler cannot use.

#include "tests/guard/guard_fixture.h"

#include "registers/admin_register.h"
#include "registers/warned_register.h"
#include "services/settings_keys.h"

namespace {

using Lines = QStringList;

// The traces below are built up from these pieces, one for each stage a message can reach. Within
// one file such constants are filled in from top to bottom, so a piece must stand above the ones
// that use it.
const Lines head = {
    "CONF_MSG_RECVD signal \n", "acc,proto,room_id,bid,msg,time, proto name... \n",
    "ost_font_size_set \n",     "Vesk Text Format SET \n",
    "hello msg set \n",
};
const Lines replied = {"bot.info processed \n"};
const Lines roomListed = {"Room list set \n", "check_r() \n",
                          "list of guarded rooms is not empty... \n"};
const Lines unguarded = roomListed + Lines{"room is not in guarded rooms list \n"};
const Lines guarded =
    roomListed + Lines{"room is in guarded rooms list \n", "Room is in list of guarded rooms \n"};
// The own-nick check comes first: the admin register is not looked up for such a message, so its
// line is absent here.
const Lines fromMyself = {"CheckIsAdmin() \n", "myself \n"};
const Lines fromAdmin = {"CheckIsAdmin() \n", "checkign admin db \n", "found admin in db \n",
                         "admin detected \n"};
// The last line is the settings snapshot. A trace without it belongs to a message that never
// reached the rules.
const Lines screened = {"CheckIsAdmin() \n",
                        "checkign admin db \n",
                        "this not admin \n",
                        "not myself or admin \n",
                        "msg is not mine msg and is not from admin \n",
                        "Vesk Fields read \n"};

class PipelineTest : public GuardFixture {};

TEST_F(PipelineTest, OrdinaryMessageInAGuardedRoomReachesTheRules)
{
    // No rule is switched on yet, so the log ends with the snapshot.
    EXPECT_EQ(screen("ola", "hello"), head + guarded + screened);
    EXPECT_TRUE(sent.isEmpty());

    // With every rule on, a clean message passes each of them in their fixed order.
    setChecked(SettingKey::fontSizeSet, true);
    setChecked(SettingKey::floodSet, true);
    setChecked(SettingKey::banLinks, true);
    setChecked(SettingKey::banKeywords, true);
    setText(SettingKey::keywordList, "spam ");
    setChecked(SettingKey::banNickLinks, true);
    // The order of these lines is the order in which the rules run. It matters beyond the log,
    // since rules sharing the warned register act on what an earlier one stored there.
    const Lines ruleStage = {
        "checking font size \n",
        "msg does not contain system msg \n",
        "Users will not be warned if they break rules, instead kicked \n",
        "anti flood selected, but not implemented yet - skipping \n",
        "checking links active \n",
        "Warning for links in msg option is not active - users will be kicked instead \n",
        "checking for keywords is active \n",
        "keywords list is not empty - preparing for check \n",
        "warning for prohibited keywords in msg is not active \n",
        "Banning / kicking for links in nick option selected \n",
    };
    EXPECT_EQ(screen("ola", "hello"), head + guarded + screened + ruleStage);
    EXPECT_TRUE(sent.isEmpty());
    EXPECT_TRUE(warnedDb.isEmpty());
}

// The reply depends on the text alone, not on the room or the sender, and the message then goes on
// through the gates like any other.
TEST_F(PipelineTest, BotInfoIsAnsweredBeforeEitherGate)
{
    // The text must match exactly: a capital letter, a blank on either side or a line feed at the
    // end gives no reply. The unanswered rows differ from the answered ones only by the missing
    // "processed" line.
    static const struct {
        const char *name;
        const char *room;
        const char *nick;
        const char *text;
        Lines lines;
    } cases[] = {
        {"unguarded room", "hall", "ola", "bot.info", head + replied + unguarded},
        {"from myself", "lobby", "me", "bot.info", head + replied + guarded + fromMyself},
        {"from an admin", "lobby", "boss", "bot.info", head + replied + guarded + fromAdmin},
        {"ordinary sender", "lobby", "ola", "bot.info", head + replied + guarded + screened},
        {"letter case", "lobby", "ola", "Bot.info", head + guarded + screened},
        {"blank before", "lobby", "ola", " bot.info", head + guarded + screened},
        {"blank after", "lobby", "ola", "bot.info ", head + guarded + screened},
        {"line feed after", "hall", "ola", "bot.info\n", head + unguarded},
        {"part of a word", "hall", "ola", "bot.infos", head + unguarded},
    };
    // Joining with 2 is enough for boss to be found in the admin register, which the "from an
    // admin" row needs.
    join("lobby", "boss", 2);
    for (const auto &c : cases) {
        // Drops whatever the join or an earlier row left in the log before the row is played.
        takeLog();
        sent.clear();
        say(c.room, c.nick, c.text);
        EXPECT_EQ(takeLog(), c.lines) << c.name;
        // The expected trace also decides whether a reply is due, so log and sent calls are
        // checked against the same row.
        if (c.lines.contains("bot.info processed \n")) {
            // Must be the fatal form: at(0) below needs an entry to exist.
            ASSERT_EQ(sent.size(), 1) << c.name;
            const VeskProtocolCall &reply = sent.at(0);
            EXPECT_EQ(reply.kind, VeskProtocolCall::Kind::ConferenceMessage) << c.name;
            EXPECT_EQ(reply.account, sim().account()) << c.name;
            EXPECT_EQ(reply.roomId, c.room) << c.name;
            EXPECT_EQ(reply.text, banner) << c.name;
            // The reply uses the plug-in's own format with the default size 8, not the size of the
            // message it answers.
            EXPECT_EQ(reply.formats, ownFormat(8)) << c.name;
        } else {
            EXPECT_TRUE(sent.isEmpty()) << c.name;
        }
    }
}

TEST_F(PipelineTest, ReplyFollowsTheWarningFontSizeFromTheVeryNextMessage)
{
    // The setting is changed while the plug-in runs, with no restart between the messages, and a
    // size such as 3 goes out as it was set, neither raised nor replaced.
    for (int size : {14, 3, 16}) {
        setIntValue(SettingKey::warningFontSize, size);
        sent.clear();
        say("hall", "ola", "bot.info");
        ASSERT_EQ(sentMessages().size(), 1) << size;
        EXPECT_EQ(sentMessages().at(0).formats, ownFormat(size)) << size;
    }
}

TEST_F(PipelineTest, ReplyGoesOutThroughTheMessagesOwnProtocol)
{
    VeskSimProtocol &second = addProtocol("second", "you");
    // The plug-in has to be started again to serve the protocol just added. The old connections
    // are cut first, and the single entry in sent shows that the message was handled once.
    VeskHost::disconnectAll();
    ASSERT_TRUE(start());
    say("hall", "ola", "bot.info", formatRun(10), &second);
    ASSERT_EQ(sent.size(), 1);
    // Checked against the second account, because a reply through the first one would still have
    // the right text.
    EXPECT_EQ(sent.at(0).account, second.account());
}

// The message breaks several rules at once, with a link, a size of 99 and in two rows a linked
// nick, so a gate that let it through would show up in the log and in sent.
TEST_F(PipelineTest, GatesEndTheHandlingBeforeTheSnapshot)
{
    // Every rule is on: a message stopped at a gate is judged by none of them.
    setChecked(SettingKey::banLinks, true);
    setChecked(SettingKey::banNickLinks, true);
    setChecked(SettingKey::fontSizeSet, true);
    setChecked(SettingKey::floodSet, true);
    // This time boss joins with 3 and is taken for an admin just as with 2 in the test above.
    join("lobby", "boss", 3);
    takeLog();
    // An empty room list stops the message right after check_r(), without the "not in list" line
    // that a list naming another room produces. "ME" is recognised as the own nick "me" whatever
    // its case, and "system" ends at the same gate.
    static const struct {
        const char *name;
        const char *rooms;
        const char *room;
        const char *nick;
        Lines lines;
    } cases[] = {
        {"no room guarded", "", "lobby", "www.ola",
         head + Lines{"Room list set \n", "check_r() \n"}},
        {"another room guarded", "hall", "lobby", "www.ola", head + unguarded},
        {"from myself", "lobby", "lobby", "ME", head + guarded + fromMyself},
        {"from the system", "lobby", "lobby", "system", head + guarded + fromMyself},
        {"from an admin", "lobby", "lobby", "boss", head + guarded + fromAdmin},
    };
    for (const auto &c : cases) {
        setText(SettingKey::rooms, c.rooms);
        say(c.room, c.nick, "see www.example.com", 99);
        EXPECT_EQ(takeLog(), c.lines) << c.name;
    }
    // Nothing is cleared inside the loop, so this one check covers all the rows.
    EXPECT_TRUE(sent.isEmpty());
}

TEST_F(PipelineTest, RoomListIsReadForEveryMessage)
{
    // Replaces "lobby" from SetUp without a restart; the very next message is already judged by
    // the new list.
    setText(SettingKey::rooms, "hall");
    EXPECT_EQ(screen("ola", "hello"), head + unguarded);
    // A comma followed by a blank separates two rooms, and the blank does not become part of the
    // name "lobby".
    setText(SettingKey::rooms, "hall, lobby");
    EXPECT_EQ(screen("ola", "hello"), head + guarded + screened);
}

TEST_F(PipelineTest, AntiFloodSwitchOnlyWritesItsLine)
{
    setChecked(SettingKey::floodSet, true);
    EXPECT_EQ(screen("ola", "hello"),
              screenedLines + Lines{"anti flood selected, but not implemented yet - skipping \n"});
    // The same message from the same nick again gives the same trace: no count is kept that would
    // change the result.
    EXPECT_EQ(screen("ola", "hello"),
              screenedLines + Lines{"anti flood selected, but not implemented yet - skipping \n"});
    EXPECT_TRUE(sent.isEmpty());
}

// Three switches are on, and the trace fixes the place of the anti-flood line among the rule
// stages around it.
TEST_F(PipelineTest, AntiFloodLineStandsBetweenFontSizeAndLinks)
{
    setChecked(SettingKey::floodSet, true);
    setChecked(SettingKey::fontSizeSet, true);
    setChecked(SettingKey::banLinks, true);
    EXPECT_EQ(ruleLines(screen("ola", "hello")),
              (Lines{"checking font size \n", "msg does not contain system msg \n",
                     "Users will not be warned if they break rules, instead kicked \n",
                     "anti flood selected, but not implemented yet - skipping \n",
                     "checking links active \n",
                     "Warning for links in msg option is not active - users will be kicked "
                     "instead \n"}));
}

TEST_F(PipelineTest, UnusableArgumentListsAreIgnored)
{
    // Kept in a local for the whole test, because the last row holds only the raw pointer taken
    // from it.
    const auto lostAccount = VeskHost::createAccount(nullptr, "me");
    VeskAccountConnection *account = sim().account();
    const VeskArg formats(formatRun(10));
    // Five entries are too few, and with six the first one must be an account that has a protocol.
    // The text is "bot.info" wherever there is one, so a list accepted by mistake would send a
    // reply.
    const struct {
        const char *name;
        QList<VeskArg> args;
    } cases[] = {
        {"no arguments", {}},
        {"five arguments",
         {VeskArg(account), VeskArg("lobby"), VeskArg("ola"), VeskArg("bot.info"), VeskArg("t")}},
        {"entry 0 is a text",
         {VeskArg("me"), VeskArg("lobby"), VeskArg("ola"), VeskArg("bot.info"), VeskArg("t"),
          formats}},
        {"entry 0 is empty",
         {VeskArg(), VeskArg("lobby"), VeskArg("ola"), VeskArg("bot.info"), VeskArg("t"), formats}},
        {"account without a protocol",
         {VeskArg(lostAccount.get()), VeskArg("lobby"), VeskArg("ola"), VeskArg("bot.info"),
          VeskArg("t"), formats}},
    };
    setChecked(SettingKey::banLinks, true);
    for (const auto &c : cases) {
        fire("sim", "conference_message_received", c.args);
        // The handler gives up right after its first line: no part of the usual head follows, and
        // the link rule is not reached.
        EXPECT_EQ(takeLog(), (Lines{"CONF_MSG_RECVD signal \n",
                                    "message signal arguments incomplete - ignored \n"}))
            << c.name;
    }
    EXPECT_TRUE(sent.isEmpty());
}

// Only the account is strict. Other entries of the wrong type are converted and the message is
// handled in the usual way.
TEST_F(PipelineTest, IllTypedEntriesAreReadAsTheirConversionsGiveThem)
{
    setChecked(SettingKey::fontSizeSet, true);
    setChecked(SettingKey::banNickLinks, true);
    // A nick given as a number, no format list, and a seventh entry nobody reads.
    fire("sim", "conference_message_received",
         {VeskArg(sim().account()), VeskArg("lobby"), VeskArg(42), VeskArg("hello"), VeskArg(),
          VeskArg(7), VeskArg("extra")});
    // The entry for the formats holds a number, so the font size rule logs its options and finds
    // no breach. The nick 42 is searched like any text and holds no link.
    EXPECT_EQ(ruleLines(takeLog()),
              (Lines{"checking font size \n", "msg does not contain system msg \n",
                     "Users will not be warned if they break rules, instead kicked \n",
                     "Banning / kicking for links in nick option selected \n"}));
    // Here the message text is an empty entry, which does not keep the nick rule from kicking.
    fire("sim", "conference_message_received",
         {VeskArg(sim().account()), VeskArg("lobby"), VeskArg("www.ola"), VeskArg(), VeskArg(),
          VeskArg(formatRun(10))});
    // Counts both messages, as sent is not cleared between them; the first one must have added no
    // stanza.
    ASSERT_EQ(sentStanzas().size(), 1);
    EXPECT_EQ(readKick(sentStanzas().at(0)).nick, "www.ola");
}

} // namespace
