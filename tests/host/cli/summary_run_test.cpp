// `vesk-host run --summary` end to end: the tables on standard error in text mode, one
// final object in JSON Lines, and the log lines each event produced, exactly.

#include "tests/host/cli/host_process.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Runs vesk-host over whole transcripts and compares its exit status and both output streams with
// exact expectations. Three of the tests go through replay, which puts the run command before the
// options and the path of a data file after them, and checks for status 0; that check is not
// fatal, so the test goes on and shows its own differences too. Those three share summary.jsonl,
// so a changed event there moves counts and line positions in all of them. The remaining test
// writes its own settings and transcript and calls host directly.
class SummaryRunTest : public HostTest {
protected:
    HostRun replay(const QString &transcript, const QStringList &options)
    {
        const HostRun run = host(QStringList{"run"} + options + QStringList{dataFile(transcript)});
        EXPECT_EQ(run.exitCode, 0) << transcript.toStdString() << "\n" << run.err.toStdString();
        return run;
    }
};

// summary.jsonl: an exempt admin, an unguarded room, warnings, bans of 5 and 10 minutes,
// a plain kick and a banner reply.
TEST_F(SummaryRunTest, TextTablesFollowTheOneLineSummary)
{
    const HostRun run = replay("summary.jsonl", {"--summary"});
    // The six lines are the three replies and warnings and the three kicks that the first line on
    // standard error counts.
    EXPECT_EQ(run.outLines().size(), 6) << run.out.toStdString();
    // The first line and the tables count kicks differently. Its "kicks sent: 3" takes in bans,
    // while the tables keep them apart: 1 plain kick, 1 ban of 5 minutes and 1 of 10. Likewise 1
    // reply and 2 warnings make up the 3 written. The messages by nick come to 9 of the 14 events,
    // and in a nick's row screened, unguarded and exempt add up to its messages: for ola 4 + 1 + 0
    // = 5.
    EXPECT_EQ(run.errText(),
              "vesk-host: events replayed: 14, replies and warnings written: 3, kicks sent: 3\n"
              "vesk-host: by rule:\n"
              "  rule               replies  warnings  kicks  bans\n"
              "  font size                0         0      0  -\n"
              "  links                    0         1      1  1 × 5 min\n"
              "  keywords                 0         1      0  1 × 10 min\n"
              "  links in the nick        0         0      0  -\n"
              "  banner reply             1         0      0  -\n"
              "vesk-host: by nick:\n"
              "  nick  messages  screened  unguarded  exempt  replies  warnings  kicks  bans\n"
              "  mod          1         0          0       1        0         0      0  -\n"
              "  ola          5         4          1       0        0         2      0  1 × 5 min, "
              "1 × 10 min\n"
              "  eve          3         2          1       0        1         0      1  -\n");
}

TEST_F(SummaryRunTest, JsonLinesEndWithTheSummaryObject)
{
    const HostRun run = replay("summary.jsonl", {"--summary", "--output", "jsonl"});
    // With JSON Lines the summary travels on standard output, so standard error has to stay empty,
    // without even the one-line count.
    EXPECT_EQ(run.err, QByteArray());
    const QStringList lines = run.outLines();
    // Six lines for the calls, as many as in text mode, and the summary object as the seventh. The
    // assertion is fatal because the loop below indexes the list.
    ASSERT_EQ(lines.size(), 7);
    for (int index = 0; index < 6; ++index)
        EXPECT_TRUE(lines.at(index).startsWith("{\"line\":")) << lines.at(index).toStdString();
    const QJsonObject summary =
        QJsonDocument::fromJson(lines.last().toUtf8()).object().value("summary").toObject();
    EXPECT_EQ(summary.value("events").toInt(), 14);
    const QJsonArray rules = summary.value("rules").toArray();
    ASSERT_EQ(rules.size(), 5);
    // Rules stand in the same order as the rows of the text table, so index 2 is the keywords row.
    const QJsonObject keywords = rules.at(2).toObject();
    EXPECT_EQ(keywords.value("rule").toString(), "keywords");
    EXPECT_EQ(keywords.value("warnings").toInt(), 1);
    // The length of a ban is a string of seconds and its count is a number: 600 seconds is what
    // the text table shows as 10 min.
    EXPECT_EQ(keywords.value("bans").toArray(),
              QJsonArray({QJsonObject{{"seconds", "600"}, {"count", 1}}}));

    // The last column is the number of entries in the nick's bans array, one for each length, not
    // the number of bans. ola has 2 because her two bans differ in length; two bans of 300 seconds
    // would share one entry with a count of 2.
    const struct {
        const char *nick;
        int messages, screened, unguarded, exempt, replies, warnings, kicks, bans;
    } expected[] = {
        {"mod", 1, 0, 0, 1, 0, 0, 0, 0},
        {"ola", 5, 4, 1, 0, 0, 2, 0, 2},
        {"eve", 3, 2, 1, 0, 1, 0, 1, 0},
    };
    const QJsonArray nicks = summary.value("nicks").toArray();
    ASSERT_EQ(nicks.size(), 3);
    for (int index = 0; index < 3; ++index) {
        const auto &e = expected[index];
        const QJsonObject nick = nicks.at(index).toObject();
        EXPECT_EQ(nick.value("nick").toString(), e.nick);
        EXPECT_EQ(nick.value("messages").toInt(), e.messages) << e.nick;
        EXPECT_EQ(nick.value("screened").toInt(), e.screened) << e.nick;
        EXPECT_EQ(nick.value("unguarded").toInt(), e.unguarded) << e.nick;
        EXPECT_EQ(nick.value("exempt").toInt(), e.exempt) << e.nick;
        EXPECT_EQ(nick.value("replies").toInt(), e.replies) << e.nick;
        EXPECT_EQ(nick.value("warnings").toInt(), e.warnings) << e.nick;
        EXPECT_EQ(nick.value("kicks").toInt(), e.kicks) << e.nick;
        EXPECT_EQ(nick.value("bans").toArray().size(), e.bans) << e.nick;
    }
}

// A nick that XML cannot carry is found and not kicked: counted apart from the kicks.
TEST_F(SummaryRunTest, KicksThatWereNoXmlAreCountedUnsent)
{
    const QString settings = writeFile("s.json", R"({"rooms":"lobby","ban_linki":true})");
    const QString transcript = writeFile(
        "t.jsonl", R"({"type":"message","room":"lobby","nick":"ev\u0001e","text":"www.x.pl"})"
                   "\n"
                   R"({"type":"message","room":"lobby","nick":"ola","text":"www.y.pl"})"
                   "\n");
    const HostRun text = host({"run", "--summary", "--settings", settings, transcript});
    EXPECT_EQ(text.exitCode, 0) << text.err.toStdString();
    // Both messages fall under the links rule, whose row splits them into 1 kick and 1 unsent,
    // while the first line counts only the kick that went out. The unsent column appears here but
    // not in the tables of the run above, where no kick failed.
    EXPECT_EQ(
        text.errText(),
        "vesk-host: events replayed: 2, replies and warnings written: 0, kicks sent: 1\n"
        "vesk-host: by rule:\n"
        "  rule               replies  warnings  kicks  unsent  bans\n"
        "  font size                0         0      0       0  -\n"
        "  links                    0         0      1       1  -\n"
        "  keywords                 0         0      0       0  -\n"
        "  links in the nick        0         0      0       0  -\n"
        "  banner reply             0         0      0       0  -\n"
        "vesk-host: by nick:\n"
        "  nick     messages  screened  unguarded  exempt  replies  warnings  kicks  unsent  "
        "bans\n"
        "  ev\\x01e         1         1          0       0        0         0      0       1  "
        "-\n"
        "  ola             1         1          0       0        0         0      1       0  "
        "-\n");

    const HostRun json =
        host({"run", "--summary", "--output", "jsonl", "--settings", settings, transcript});
    EXPECT_EQ(json.exitCode, 0) << json.err.toStdString();
    const QJsonObject summary = QJsonDocument::fromJson(json.outLines().last().toUtf8())
                                    .object()
                                    .value("summary")
                                    .toObject();
    const QJsonObject links = summary.value("rules").toArray().at(1).toObject();
    EXPECT_EQ(links.value("rule").toString(), "links");
    EXPECT_EQ(links.value("kicks").toInt(), 1);
    EXPECT_EQ(links.value("unsent").toInt(), 1);
    const QJsonArray nicks = summary.value("nicks").toArray();
    ASSERT_EQ(nicks.size(), 2);
    // The object carries the real control character, unlike the text table, which shows it as the
    // four characters \x01.
    EXPECT_EQ(nicks.at(0).toObject().value("nick").toString(), QString("ev") + QChar(1) + "e");
    EXPECT_EQ(nicks.at(0).toObject().value("unsent").toInt(), 1);
    EXPECT_EQ(nicks.at(0).toObject().value("kicks").toInt(), 0);
    EXPECT_EQ(nicks.at(1).toObject().value("unsent").toInt(), 0);
    EXPECT_EQ(nicks.at(1).toObject().value("kicks").toInt(), 1);
}

TEST_F(SummaryRunTest, EachEventShowsTheLogLinesItProduced)
{
    const HostRun run = replay("summary.jsonl", {"--explain", "--output", "jsonl"});
    const QStringList lines = run.outLines();
    // With --explain there is an object for each event, also for one that led to no call, so the
    // 14 events give at least 14 lines.
    ASSERT_GE(lines.size(), 14);
    // Takes a transcript line counted from 1 and reads the output line at index line - 1. That
    // works only while objects and transcript lines match one to one, which the check of the
    // "line" member confirms at each use.
    const auto logOf = [&lines](int line) {
        QStringList log;
        const QJsonObject event = QJsonDocument::fromJson(lines.at(line - 1).toUtf8()).object();
        EXPECT_EQ(event.value("line").toInt(), line);
        for (const QJsonValue &entry : event.value("log").toArray())
            log << entry.toString();
        return log;
    };
    const QStringList handlingStart = HostPlay::messageHeadLogLines();
    const QStringList guarded =
        handlingStart + QStringList{"room is in guarded rooms list \n",
                                    "Room is in list of guarded rooms \n", "CheckIsAdmin() \n",
                                    "checkign admin db \n"};
    const QStringList screened =
        guarded + QStringList{"this not admin \n",
                              "not myself or admin \n",
                              "msg is not mine msg and is not from admin \n",
                              "Vesk Fields read \n",
                              "checking links active \n",
                              "Warning for links in msg option is not active - users will be "
                              "kicked instead \n"};
    EXPECT_EQ(logOf(1), QStringList{});
    EXPECT_EQ(logOf(2), QStringList{});
    // The host starts the plug-in right before the first event that needs it.
    const QStringList joined = {"Bud_joined() \n", "acc,room, nick, usr_status, bid ... \n",
                                "added admin to db \n"};
    EXPECT_EQ(logOf(3), startupLogLines() + joined);
    const QStringList admin = {"found admin in db \n", "admin detected \n"};
    EXPECT_EQ(logOf(4), guarded + admin);
    EXPECT_EQ(logOf(5), handlingStart + QStringList{"room is not in guarded rooms list \n"});
    // A plain kick: the stanza has no line end, so the keyword lines follow on its line.
    const QString stanza = "<p to=\"lobby\"><x><i rs=\"Kestrix Plugin 0.0.13 by Zesp\u00f3? "
                           "Kestrix - eve - Wklejanie link\u00f3w na tym czacie jest zabronione, "
                           "otrzymujesz kicka/bana\" ex=\"0\" i=\"eve\" a=\"4\"/></x></p>";
    // The stanza and the line after it form one entry, since entries end only at a line feed.
    const QStringList kicked = {"user msg contains prohibited values - kicking user \n",
                                stanza + "checking for keywords is active \n",
                                "keywords list is not empty - preparing for check \n",
                                "warning for prohibited keywords in msg is not active \n"};
    EXPECT_EQ(logOf(12), screened + kicked);
    // The line for the banner request falls inside the common start, after its first five lines;
    // mid(5) supplies the rest. A change in the number of lines logged before that point has to
    // move both fives.
    EXPECT_EQ(logOf(14), handlingStart.mid(0, 5) + QStringList{"bot.info processed \n"} +
                             handlingStart.mid(5) +
                             QStringList{"room is not in guarded rooms list \n"});
}

} // namespace
