// The summary of a run: sanctions per rule and per nick with the bans grouped by their
// length, and each nick's messages counted at the gate the plug-in's log says they
// stopped at.

#include "tests/support/qt_printers.h"

#include "harness/host_play.h"

#include "host/explain/event_explainer.h"
#include "host/explain/run_summary.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

// Hand-made explanations of events are added to a RunSummary, whose text tables and JSON are then
// compared with known counts. Each explanation carries two independent sources: its actions feed
// the sanction columns, and its log lines decide whether a message counts as screened, unguarded
// or exempt. The log constants below grow out of one another, each standing for handling that got
// a step further or stopped at another gate. One sample run serves both the table test and the
// JSON test, so a changed event there alters the expectations of both.
QList<QByteArray> asBytes(const QStringList &lines)
{
    QList<QByteArray> bytes;
    for (const QString &line : lines)
        bytes << line.toLatin1();
    return bytes;
}

// The constants from here on are initialised in the order they are written, so each has to stay
// below the ones it is built from.
const QList<QByteArray> handlingStart = asBytes(HostPlay::messageHeadLogLines());
const QList<QByteArray> unguarded =
    handlingStart + QList<QByteArray>{"room is not in guarded rooms list \n"};
const QList<QByteArray> guarded =
    handlingStart + QList<QByteArray>{"room is in guarded rooms list \n",
                                      "Room is in list of guarded rooms \n", "CheckIsAdmin() \n"};
// Handling that ends at this line counts the message as exempt: it passed the room gate but was
// not screened.
const QList<QByteArray> exempt = guarded + QList<QByteArray>{"myself \n"};
// These lines follow the room gate when the sender is neither the bot itself nor an admin, and a
// message with them counts as screened.
const QList<QByteArray> screened =
    guarded +
    QList<QByteArray>{"checkign admin db \n", "this not admin \n", "not myself or admin \n",
                      "msg is not mine msg and is not from admin \n", "Vesk Fields read \n"};
// A kick stanza logged last, with no line end.
const QList<QByteArray> screenedAndKicked =
    screened + QList<QByteArray>{"Nick contains link(s) !\n", "<p to=\"lobby\">...</p>"};

// Each action is paired with the same fixed text, which no expectation here looks at. With no
// actions given, the event adds to the message counts alone.
EventExplanation message(const QString &nick, const QList<QByteArray> &log,
                         const QList<RecognisedAction> &actions = {})
{
    EventExplanation explanation;
    explanation.event.type = RoomEvent::Type::Message;
    explanation.event.nick = nick;
    explanation.log = log;
    for (const RecognisedAction &action : actions)
        explanation.actions.append({action, "printed"});
    return explanation;
}

// Seconds stay null unless given; the bans pass them because the summary groups bans by length.
RecognisedAction action(Sanction sanction, QList<GuardRule> rules, const QString &nick,
                        const QString &seconds = QString())
{
    RecognisedAction recognised;
    recognised.sanction = sanction;
    recognised.rules = rules;
    recognised.nick = nick;
    recognised.seconds = seconds;
    return recognised;
}

// Warnings, kicks, bans of two lengths, a banner reply in an unguarded room, an exempt
// admin, a message logged by no handling (the log was closed) and one whose handling
// ended before the gates.
RunSummary sampleRun()
{
    RunSummary summary;
    // The room gate does not hold back the banner reply, so this one message adds to ola's
    // unguarded count and to her replies.
    summary.add(message("ola", unguarded + QList<QByteArray>{},
                        {action(Sanction::Reply, {GuardRule::BannerReply}, "ola")}));
    // Two actions from one event still make one message: ola gains 1 message and 1 screened, but a
    // warning and a ban.
    summary.add(message("ola", screened,
                        {action(Sanction::Warning, {GuardRule::FontSize}, "ola"),
                         action(Sanction::Ban, {GuardRule::Links}, "ola", "600")}));
    summary.add(message("mod", exempt));
    // A join is an event without being a message. It carries the nick mod as well, yet that row
    // must stay at 1 message.
    EventExplanation join;
    join.event.type = RoomEvent::Type::Join;
    join.event.nick = "mod";
    join.log = {"Bud_joined() \n", "acc,room, nick, usr_status, bid ... \n",
                "added admin to db \n"};
    summary.add(join);
    summary.add(message("www.x.pl", screenedAndKicked,
                        {action(Sanction::Ban, {GuardRule::NickLinks}, "www.x.pl", "300")}));
    // This ban is added after the one of 600 seconds but is shorter, so the tables have to list 5
    // min before 10 min.
    summary.add(message("ola", screened,
                        {action(Sanction::Warning, {GuardRule::Keywords}, "ola"),
                         action(Sanction::Kick, {GuardRule::Keywords}, "ola"),
                         action(Sanction::Ban, {GuardRule::Links}, "ola", "300")}));
    // With no log there is no gate to count at. Together with the next event it gives eve 2
    // messages and zeros in the three gate columns.
    summary.add(message("eve", {}));
    summary.add(message(
        "eve", {"CONF_MSG_RECVD signal \n", "message signal arguments incomplete - ignored \n"}));
    // What the host does after the last event is no event of its own.
    EventExplanation end;
    // Nine explanations are added in all, but the JSON has to report 8 events, because this one is
    // left out of the count.
    end.event = describeEvent(hostStep(RoomEvent::Type::End));
    end.log = {"Kestrix Plugin 0.0.13 unloading - Logging Stopped. \n"};
    summary.add(end);
    return summary;
}

TEST(RunSummaryTest, TablesPerRuleAndPerNick)
{
    // The text is decoded as UTF-8 for the sake of the multiplication sign. Nicks come in the
    // order they first appeared. For ola, 3 messages are 1 unguarded plus 2 screened, and her 2
    // warnings are one for font size and one for keywords. No call here is unsent or without a
    // rule, so neither of the optional columns shows.
    EXPECT_EQ(QString::fromUtf8(sampleRun().text()),
              "vesk-host: by rule:\n"
              "  rule               replies  warnings  kicks  bans\n"
              "  font size                0         1      0  -\n"
              "  links                    0         0      0  1 × 5 min, 1 × 10 min\n"
              "  keywords                 0         1      1  -\n"
              "  links in the nick        0         0      0  1 × 5 min\n"
              "  banner reply             1         0      0  -\n"
              "vesk-host: by nick:\n"
              "  nick      messages  screened  unguarded  exempt  replies  warnings  kicks  bans\n"
              "  ola              3         2          1       0        1         2      1  1 × 5 "
              "min, 1 × 10 min\n"
              "  mod              1         0          0       1        0         0      0  -\n"
              "  www.x.pl         1         1          0       0        0         0      0  1 × 5 "
              "min\n"
              "  eve              2         0          0       0        0         0      0  -\n");
}

TEST(RunSummaryTest, JsonCarriesTheSameCounts)
{
    const RunSummary summary = sampleRun();
    const QByteArray json = summary.json();
    // The output is one object closed by a line feed, so it can stand as a line of JSON Lines
    // output.
    ASSERT_TRUE(json.endsWith("}\n"));
    QJsonParseError error;
    const QJsonObject object = QJsonDocument::fromJson(json, &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError) << json.constData();
    const QJsonObject root = object.value("summary").toObject();
    EXPECT_EQ(root.value("events").toInt(), 8);

    const QJsonArray rules = root.value("rules").toArray();
    // The sizes are asserted before the rows are read by index, as a missing row would otherwise
    // turn into confusing failures further down.
    ASSERT_EQ(rules.size(), summary.rules().size());
    EXPECT_EQ(rules.at(1).toObject().value("rule").toString(), "links");
    // Seconds stay a string and the count is a number. The shorter ban comes first, as in the
    // text.
    EXPECT_EQ(rules.at(1).toObject().value("bans").toArray(),
              QJsonArray({QJsonObject{{"seconds", "300"}, {"count", 1}},
                          QJsonObject{{"seconds", "600"}, {"count", 1}}}));

    const QJsonArray nicks = root.value("nicks").toArray();
    ASSERT_EQ(nicks.size(), summary.nicks().size());
    // Each row is held against the summary's own record, so a column written under the wrong key
    // shows up wherever the two counts differ.
    for (int index = 0; index < nicks.size(); ++index) {
        const QJsonObject nick = nicks.at(index).toObject();
        const NickSummary &expected = summary.nicks().at(index);
        EXPECT_EQ(nick.value("nick").toString(), expected.nick);
        EXPECT_EQ(nick.value("messages").toInt(), expected.messages) << index;
        EXPECT_EQ(nick.value("screened").toInt(), expected.screened) << index;
        EXPECT_EQ(nick.value("unguarded").toInt(), expected.unguarded) << index;
        EXPECT_EQ(nick.value("exempt").toInt(), expected.exempt) << index;
        EXPECT_EQ(nick.value("replies").toInt(), expected.sanctions.replies) << index;
        EXPECT_EQ(nick.value("warnings").toInt(), expected.sanctions.warnings) << index;
        EXPECT_EQ(nick.value("kicks").toInt(), expected.sanctions.kicks) << index;
        // The array has one entry for each ban length, not for each ban; ola's two bans differ in
        // length and so give 2 entries.
        EXPECT_EQ(nick.value("bans").toArray().size(), expected.sanctions.bans.size()) << index;
    }
    // The loop would also pass if the record and the JSON were wrong in the same way, so one
    // number is fixed outright: ola had two screened messages.
    EXPECT_EQ(nicks.at(0).toObject().value("screened").toInt(), 2);
}

TEST(RunSummaryTest, TiesAndCallsOfNoRuleGetRowsOfTheirOwn)
{
    RunSummary summary;
    // One message brings a warning that two rules could explain, a room message no rule explains,
    // and two bans without a rule, the longer one first.
    summary.add(
        message("ola", screened,
                {action(Sanction::Warning, {GuardRule::Links, GuardRule::Keywords}, "ola"),
                 action(Sanction::Message, {}, "ola"), action(Sanction::Ban, {}, "ola", "86400"),
                 action(Sanction::Ban, {}, "ola", "60")}));
    const QString text = QString::fromUtf8(summary.text());
    // The "other" column appears because of the unexplained room message and stands between kicks
    // and bans.
    EXPECT_TRUE(text.contains("  rule               replies  warnings  kicks  other  bans\n"))
        << text.toStdString();
    EXPECT_TRUE(text.contains("  links or keywords        0         1      0      0  -\n"))
        << text.toStdString();
    // Calls without a rule share one row. Its bans are sorted by length, not by arrival: 60
    // seconds is 1 min and comes before 86400, which is 1 d.
    EXPECT_TRUE(text.contains("  no rule                  0         0      0      1  1 × 1 min, "
                              "1 × 1 d\n"))
        << text.toStdString();
    const QJsonObject root =
        QJsonDocument::fromJson(summary.json()).object().value("summary").toObject();
    // The row labelled "no rule" in the text has a JSON null as its rule. A missing key would not
    // pass, since Qt reports that as undefined and not as null.
    EXPECT_TRUE(root.value("rules").toArray().last().toObject().value("rule").isNull());
}

TEST(RunSummaryTest, UnsentKicksHaveAColumnInTextOnlyWhenThereAreAny)
{
    // The nick is joined from pieces because in a literal "\x01e" the e would be read as a further
    // hex digit, giving one character, 0x1e.
    const QString eve = QString("ev") + QChar(1) + "e";
    RunSummary summary;
    // Neither stanza went out, so both count as unsent whatever their seconds say: 300 adds no ban
    // and 0 adds no kick.
    summary.add(message(eve, screened,
                        {action(Sanction::Unsent, {GuardRule::Links}, eve, "300"),
                         action(Sanction::Unsent, {GuardRule::Keywords}, eve, "0")}));
    summary.add(message("ola", screened, {action(Sanction::Kick, {GuardRule::Links}, "ola")}));
    // The control character is printed as \x01, and the nick column is widened to the 7 characters
    // of that form, not the 4 of the nick itself.
    EXPECT_EQ(
        QString::fromUtf8(summary.text()),
        "vesk-host: by rule:\n"
        "  rule               replies  warnings  kicks  unsent  bans\n"
        "  font size                0         0      0       0  -\n"
        "  links                    0         0      1       1  -\n"
        "  keywords                 0         0      0       1  -\n"
        "  links in the nick        0         0      0       0  -\n"
        "  banner reply             0         0      0       0  -\n"
        "vesk-host: by nick:\n"
        "  nick     messages  screened  unguarded  exempt  replies  warnings  kicks  unsent  "
        "bans\n"
        "  ev\\x01e         1         1          0       0        0         0      0       2  "
        "-\n"
        "  ola             1         1          0       0        0         0      1       0  "
        "-\n");

    const QJsonObject root =
        QJsonDocument::fromJson(summary.json()).object().value("summary").toObject();
    QList<int> unsentByRule;
    // The default of -1 tells a missing count from a real 0, so the zeros below prove that the key
    // is written.
    for (const QJsonValue &rule : root.value("rules").toArray())
        unsentByRule << rule.toObject().value("unsent").toInt(-1);
    // The order is that of the rule rows: font size, links, keywords, links in the nick, banner
    // reply.
    EXPECT_EQ(unsentByRule, (QList<int>{0, 1, 1, 0, 0}));
    QList<int> unsentByNick;
    for (const QJsonValue &nick : root.value("nicks").toArray())
        unsentByNick << nick.toObject().value("unsent").toInt(-1);
    EXPECT_EQ(unsentByNick, (QList<int>{2, 0}));
    // In JSON the count is there for none too.
    EXPECT_TRUE(sampleRun().json().contains(R"("other":0,"unsent":0})"))
        << sampleRun().json().constData();
}

TEST(RunSummaryTest, NoMessagesSaysSo)
{
    // Just the ending is checked, so whatever the summary prints about rules before it is left
    // open.
    EXPECT_TRUE(RunSummary().text().endsWith("vesk-host: by nick: no messages and no actions\n"));
}

TEST(RunSummaryTest, BanLengthInItsLargestWholeUnit)
{
    // A unit is used when it divides the seconds without a rest, and the largest such unit wins:
    // 3600 is 1 h and not 60 min, 2419200 / 86400 gives 28 d, and 90 is no whole number of minutes
    // and stays in seconds. Seconds that are not a number are shown as they came.
    static const struct {
        const char *seconds;
        const char *shown;
    } cases[] = {
        {"60", "1 min"},     {"300", "5 min"}, {"3600", "1 h"}, {"86400", "1 d"},
        {"2419200", "28 d"}, {"90", "90 s"},   {"45", "45 s"},  {"abc", "abc s"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(banLength(c.seconds), c.shown) << c.seconds;
}

} // namespace
