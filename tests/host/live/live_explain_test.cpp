// `connect --explain` and `--summary` in a live room: each event printed as it arrives
// with its log lines and the actions named by rule, and the tables when the bot ends.
#include "tests/host/live/live_room_fixture.h"

#include "tests/host/live/event_wait.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

namespace {

// Runs a bot process through one fixed scene in a live room, a link that is warned about and a
// second one that is punished by a kick, and checks how the run is reported. The scene lives in
// one fixture method; the tests differ in the command-line options they pass to it and in the
// output they expect. That method also stops the bot, so the tests read complete output from the
// shared `m_bot`: events and calls on standard output, and the text tables on standard error.
// Helpers above the fixture pick out indented text blocks and search JSON log arrays.
const QString linkText = QStringLiteral("see www.example.com now");
// Carries no anchors, so the tests can set it inside longer patterns and add ^ or $ themselves. It
// checks the shape of the time, with milliseconds and a closing Z, not the range of its numbers.
const QString timePattern = QStringLiteral("\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z");

// Serves as a pattern for countActions, not as a whole printed event: printed events also carry a
// time, which no test could know beforehand.
QJsonObject eventObject(const QString &event, const QString &nick)
{
    return {{QStringLiteral("event"), event}, {QStringLiteral("nick"), nick}};
}

// The lines of a text explanation under the heading at `index`, up to the next heading.
QStringList linesUnder(const QStringList &lines, int index)
{
    QStringList under;
    for (int next = index + 1; next < lines.size() && lines.at(next).startsWith("  "); ++next)
        under << lines.at(next);
    return under;
}

bool containsLogLine(const QJsonArray &log, const QString &part)
{
    // A substring is enough, so a line may carry more text around `part`. An empty array gives
    // false, which makes a missing log fail the tests.
    for (const QJsonValue &line : log) {
        if (line.toString().contains(part))
            return true;
    }
    return false;
}

} // namespace

class LiveExplainFixture : public LiveRoomTest {
protected:
    // The server is passed in, so the scene itself does not depend on which one it runs against.
    explicit LiveExplainFixture(Server server)
        : LiveRoomTest(server)
    {}

    // The bot (with `options`) in the room; ola joins and posts a link twice: warned,
    // then kicked. Ends with the bot stopped by SIGTERM.
    void warnThenKickOla(const QStringList &options)
    {
        const QString account = writeAccount();
        m_bot.start(m_work.path(),
                    QStringList{QStringLiteral("--account"), account, QStringLiteral("--settings"),
                                writeSettings(linkSettings())} +
                        options);
        // The options decide the output format, so the join is recognised either as a JSON action
        // or as a text line with " joined ". The bot has to be in first: it thereby creates the
        // room and owns it, which gives it the right to kick ola later, and both links reach it
        // live instead of as room history.
        ASSERT_TRUE(waitUntil([&] {
            return m_bot.countActions(joinedAction(room)) > 0 ||
                   m_bot.outLines().filter(" joined " + room).size() > 0;
        })) << m_bot.errText().toStdString();
        ChatUser &ola = user(QStringLiteral("ola"));
        ASSERT_TRUE(ola.join(room, QStringLiteral("ola")));
        ola.say(room, linkText);
        // The second link may go out only after the warning has come back. The kick is the answer
        // to a link that follows a warning, so this wait keeps the two steps apart.
        ASSERT_TRUE(ola.waitForMessage(room, QStringLiteral("bot"), QStringLiteral("OSTRZEGAM")));
        ola.say(room, linkText);
        // 307 is the status code of multi-user chat for being kicked, so leaving the room in
        // another way would not end this wait.
        ASSERT_TRUE(waitUntil([&] { return ola.removedCode() == 307; }));
        // Stopping comes before any reading of the output, because the summary and the closing
        // event are written when the bot ends.
        ASSERT_TRUE(m_bot.stop());
        EXPECT_EQ(m_bot.exitCode(), 0) << m_bot.errText().toStdString();
    }
};

class LiveExplainTest : public OnEveryServer<LiveExplainFixture> {};

TEST_P(LiveExplainTest, JsonLinesExplainEachEventAsItArrivesAndNameTheLinksRule)
{
    warnThenKickOla({QStringLiteral("--output"), QStringLiteral("jsonl"),
                     QStringLiteral("--explain"), QStringLiteral("--summary")});
    // Filled in printing order, so index 0 is the message that was warned about and index 1 the
    // one that led to the kick.
    QList<QJsonObject> olasMessages;
    int roomEvents = 0;
    for (const QJsonObject &object : m_bot.actions()) {
        const QString event = object.value("event").toString();
        // Objects without an event, such as the summary, and the bot's own start and end are left
        // out, so the total can be compared with the summary's count.
        if (!event.isEmpty() && event != "start" && event != "end")
            ++roomEvents;
        // The calls appear only under their events, never on their own.
        EXPECT_NE(object.value("action").toString(), "message");
        EXPECT_NE(object.value("action").toString(), "xml");
        if (object.contains("event")) {
            EXPECT_TRUE(QRegularExpression("^" + timePattern + "$")
                            .match(object.value("time").toString())
                            .hasMatch())
                << QJsonDocument(object).toJson().toStdString();
            EXPECT_FALSE(object.contains("line"));
        }
        if (object.value("event") == "message" && object.value("nick") == "ola")
            olasMessages << object;
    }
    EXPECT_EQ(m_bot.countActions(eventObject("join", "ola")), 1);
    // The plug-in's start-up and its end, each with its log lines.
    ASSERT_EQ(m_bot.countActions({{"event", "start"}}), 1);
    // With exactly one start and one end established, the loop below is sure to reach both of its
    // branches.
    ASSERT_EQ(m_bot.countActions({{"event", "end"}}), 1);
    for (const QJsonObject &object : m_bot.actions()) {
        if (object.value("event") == "end") {
            // Log texts are matched letter for letter, spelling included.
            EXPECT_TRUE(containsLogLine(object.value("log").toArray(), "Vesk Quiting"));
        } else if (object.value("event") == "start") {
            EXPECT_TRUE(containsLogLine(object.value("log").toArray(),
                                        "Protocol Loaded Signal beeing processed"));
        }
    }

    // The summary comes last and counts the rooms' events, not the bot's own steps.
    ASSERT_FALSE(m_bot.actions().isEmpty());
    // A missing summary would read as 0 here. That cannot pass unnoticed, since ola's join and
    // messages put roomEvents above 0.
    EXPECT_EQ(m_bot.actions().last().value("summary").toObject().value("events").toInt(),
              roomEvents);

    // Fatal on a wrong size, because the loop and the checks after it index entries 0 and 1
    // directly.
    ASSERT_EQ(olasMessages.size(), 2);
    // Indexed like olasMessages: the first link is answered with a chat message, the second with a
    // raw XML call that carries the kick.
    const struct {
        const char *sanction;
        const char *action;
    } expected[] = {{"warning", "message"}, {"kick", "xml"}};
    for (int index = 0; index < 2; ++index) {
        SCOPED_TRACE(index);
        const QJsonObject &message = olasMessages.at(index);
        EXPECT_EQ(message.value("room").toString(), room);
        EXPECT_EQ(message.value("text").toString(), linkText);
        const QJsonArray log = message.value("log").toArray();
        ASSERT_FALSE(log.isEmpty());
        EXPECT_TRUE(log.first().toString().contains("CONF_MSG_RECVD signal"));
        EXPECT_TRUE(containsLogLine(log, "msg is not mine msg and is not from admin"));
        for (const QJsonValue &line : log)
            EXPECT_FALSE(line.toString().isEmpty());
        const QJsonArray actions = message.value("actions").toArray();
        // One action per message: the second link must bring the kick alone, without a further
        // warning beside it.
        ASSERT_EQ(actions.size(), 1);
        const QJsonObject action = actions.first().toObject();
        EXPECT_EQ(action.value("sanction").toString(), expected[index].sanction);
        EXPECT_EQ(action.value("rule").toString(), "links");
        EXPECT_EQ(action.value("action").toString(), expected[index].action);
        EXPECT_EQ(action.value("protocol").toString(), "xmpp");
        EXPECT_EQ(action.value("account").toString(), "bot");
        EXPECT_TRUE(action.contains("time"));
    }
    EXPECT_EQ(olasMessages.at(0).value("actions")[0].toObject().value("room").toString(), room);
    EXPECT_EQ(olasMessages.at(1)
                  .value("actions")[0]
                  .toObject()
                  .value("kick")
                  .toObject()
                  .value("nick")
                  .toString(),
              "ola");
}

TEST_P(LiveExplainTest, TextExplainsEachEventUnderItsTimeAndNamesTheLinksRule)
{
    warnThenKickOla({QStringLiteral("--explain")});
    const QStringList lines = m_bot.outLines();
    // Room and link text are escaped because their dots would otherwise match any character.
    const QRegularExpression heading("^" + timePattern + ": message from ola in " +
                                     QRegularExpression::escape(room + ": " + linkText) + "$");
    // Positions are kept instead of the lines themselves, since linesUnder needs to know where to
    // start.
    QList<int> headings;
    for (int index = 0; index < lines.size(); ++index) {
        if (heading.match(lines.at(index)).hasMatch())
            headings << index;
    }
    ASSERT_EQ(headings.size(), 2) << lines.join('\n').toStdString();
    // Each pair holds the text before and after the time of the call, which is unknown until the
    // run. Row 0 thus expects "  warning (links): ", a time, then ": xmpp/bot writes to " with the
    // room.
    const QString expected[][2] = {
        {"  warning (links): ", ": xmpp/bot writes to " + room + ": "},
        {"  kick (links): ", ": xmpp/bot kicks ola from " + room + ": "}};
    for (int index = 0; index < 2; ++index) {
        SCOPED_TRACE(index);
        const QStringList under = linesUnder(lines, headings.at(index));
        // Two is the least that makes sense: one log line and the action. It also makes first()
        // and last() valid below.
        ASSERT_GE(under.size(), 2) << lines.join('\n').toStdString();
        EXPECT_TRUE(under.first().startsWith("  log: CONF_MSG_RECVD signal"))
            << under.first().toStdString();
        EXPECT_EQ(under
                      .filter(QRegularExpression("^  log: .*msg is not mine msg and is not "
                                                 "from admin"))
                      .size(),
                  1);
        // The log lines first, then the one action, its call line carrying its time.
        for (int line = 0; line + 1 < under.size(); ++line)
            EXPECT_TRUE(under.at(line).startsWith("  log")) << under.at(line).toStdString();
        // Anchored at the start but open at the end, so the wording of the warning or the kick
        // reason is not pinned down here.
        const QRegularExpression action("^" + QRegularExpression::escape(expected[index][0]) +
                                        timePattern +
                                        QRegularExpression::escape(expected[index][1]));
        EXPECT_TRUE(action.match(under.last()).hasMatch()) << under.last().toStdString();
    }
    // The bot's own warning comes back from the room: screened by nobody, exempt.
    EXPECT_EQ(lines.filter(QRegularExpression("^" + timePattern + ": message from bot in ")).size(),
              1);
    EXPECT_EQ(
        lines.filter(QRegularExpression("^" + timePattern + ": after the last event$")).size(), 1);
}

TEST_P(LiveExplainTest, SigtermPrintsTheTablesWithTheWarningAndTheKick)
{
    warnThenKickOla({QStringLiteral("--summary")});
    // The calls are printed as they happen, as without --summary.
    EXPECT_EQ(m_bot.outLines()
                  .filter(QRegularExpression("^" + timePattern + ": xmpp/bot kicks ola "))
                  .size(),
              1);
    const QString err = m_bot.errText();
    const int tables = err.indexOf("vesk-host: by rule:\n");
    // indexOf gives -1 when the tables are absent, and cutting the text at that position would
    // compare the wrong part.
    ASSERT_GE(tables, 0) << err.toStdString();
    // Compared up to the end of standard error, so nothing may follow the tables. The numbers
    // follow the scene: ola's 2 messages are both screened and give 1 warning and 1 kick, while
    // the echo of that warning is the bot's 1 exempt message.
    EXPECT_EQ(err.mid(tables),
              "vesk-host: by rule:\n"
              "  rule               replies  warnings  kicks  bans\n"
              "  font size                0         0      0  -\n"
              "  links                    0         1      1  -\n"
              "  keywords                 0         0      0  -\n"
              "  links in the nick        0         0      0  -\n"
              "  banner reply             0         0      0  -\n"
              "vesk-host: by nick:\n"
              "  nick  messages  screened  unguarded  exempt  replies  warnings  kicks  bans\n"
              "  ola          2         2          0       0        0         1      1  -\n"
              "  bot          1         0          0       1        0         0      0  -\n")
        << err.toStdString();
    // Right after the one-line summary, which counts the same events.
    EXPECT_TRUE(QRegularExpression("vesk-host: events handled: \\d+, replies and warnings "
                                   "written: 1, kicks sent: 1\\n$")
                    .match(err.left(tables))
                    .hasMatch())
        << err.toStdString();
}

TEST_P(LiveExplainTest, SigtermEndsJsonLinesWithTheSummaryObject)
{
    warnThenKickOla(
        {QStringLiteral("--output"), QStringLiteral("jsonl"), QStringLiteral("--summary")});
    const QList<QJsonObject> objects = m_bot.actions();
    ASSERT_FALSE(objects.isEmpty());
    // As many parsed objects as lines means that no plain text is mixed into the JSON output.
    EXPECT_EQ(objects.size(), m_bot.outLines().size());
    const QJsonObject summary = objects.last().value("summary").toObject();
    ASSERT_FALSE(summary.isEmpty()) << m_bot.outLines().join('\n').toStdString();
    // Standard error holds only what the bot says of its rights at the join.
    EXPECT_EQ(m_bot.errText(), "vesk-host: in lobby@conference.localhost the bot is moderator, "
                               "affiliation owner: it can kick, ban and retract messages\n");

    // ola's join, two messages; the bot's join and its echo (a status change of the
    // bot's own presence may come too): the events the bridge handed on, no start-up.
    EXPECT_GE(summary.value("events").toInt(), 4);
    // Rules come in the same order as in the text table, where links is the second row, hence
    // index 1.
    const QJsonObject links = summary.value("rules").toArray().at(1).toObject();
    EXPECT_EQ(links.value("rule").toString(), "links");
    EXPECT_EQ(links.value("warnings").toInt(), 1);
    EXPECT_EQ(links.value("kicks").toInt(), 1);
    const QJsonObject ola = summary.value("nicks").toArray().at(0).toObject();
    EXPECT_EQ(ola.value("nick").toString(), "ola");
    EXPECT_EQ(ola.value("messages").toInt(), 2);
    EXPECT_EQ(ola.value("screened").toInt(), 2);
    EXPECT_EQ(ola.value("warnings").toInt(), 1);
    EXPECT_EQ(ola.value("kicks").toInt(), 1);
    // Without --explain the calls are printed on their own, as always.
    EXPECT_EQ(m_bot.countActions({{"action", "xml"}}), 1);
}

// Each test above runs once for every server that everyServer() yields, with serverTestName
// supplying the readable suffix.
INSTANTIATE_TEST_SUITE_P(Servers, LiveExplainTest, everyServer(), serverTestName);
