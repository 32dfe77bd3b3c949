// `vesk-host run --explain` and `--summary` end to end with the real plug-in: every call
// named with its rule, each event's log lines as the log file holds them, the summary
// tables, and the same data in JSON Lines.

#include "tests/host/cli/host_process.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <unistd.h>

namespace {

class ExplainRunTest : public HostTest {
protected:
    HostRun replay(const QString &transcript, const QStringList &options)
    {
        const HostRun run = host(QStringList{"run"} + options + QStringList{dataFile(transcript)});
        EXPECT_EQ(run.exitCode, 0) << transcript.toStdString() << "\n" << run.err.toStdString();
        return run;
    }

    QByteArray logBytes() const
    {
        QFile file(workPath("krx_log.txt"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Every line of JSON Lines output, parsed.
    static QList<QJsonObject> objects(const HostRun &run)
    {
        QList<QJsonObject> parsed;
        for (const QString &line : run.outLines()) {
            QJsonParseError error;
            const QJsonDocument document = QJsonDocument::fromJson(line.toUtf8(), &error);
            EXPECT_EQ(error.error, QJsonParseError::NoError) << line.toStdString();
            EXPECT_TRUE(document.isObject()) << line.toStdString();
            parsed << document.object();
        }
        return parsed;
    }
};

// An action line of the text output up to its call's line: "  kick (links): line 4".
QStringList actionHeads(const HostRun &run)
{
    QStringList heads;
    for (const QString &line : run.outLines()) {
        if (line.startsWith("  ") && !line.startsWith("  log"))
            heads << line.section(": sim/", 0, 0);
    }
    return heads;
}

TEST_F(ExplainRunTest, EveryCallIsNamedWithTheRuleOfItsText)
{
    // Line 6 changes the keyword kick text, which names the rule from then on; line 9
    // gives the keyword warning the links warning's text, so that warning could be either.
    const HostRun run = replay("explain_rules.jsonl", {"--explain"});
    EXPECT_EQ(actionHeads(run), (QStringList{
                                    "  reply (banner reply): line 2",
                                    "  warning (font size): line 3",
                                    "  ban (links): line 4",
                                    "  warning (keywords): line 5",
                                    "  kick (keywords): line 7",
                                    "  kick (links in the nick): line 8",
                                    "  warning (links or keywords): line 10",
                                    "  kick (keywords): line 10",
                                }));
    // The calls are printed under their events only, not a second time on their own.
    for (const QString &line : run.outLines())
        EXPECT_FALSE(line.startsWith("line ") && line.contains(": sim/me ")) << line.toStdString();
    EXPECT_EQ(run.errText(), "vesk-host: events replayed: 10, replies and warnings written: 4, "
                             "kicks sent: 4\n");
}

TEST_F(ExplainRunTest, JsonAndTextCarryTheSameLogAndActionsAndTheLogsAddUpToTheFile)
{
    const HostRun jsonl = replay("explain_rules.jsonl", {"--explain", "--output", "jsonl"});
    const QByteArray file = logBytes();
    ASSERT_FALSE(file.isEmpty());
    QByteArray fromEvents;
    QStringList jsonLog;
    QStringList jsonActions;
    for (const QJsonObject &event : objects(jsonl)) {
        for (const QJsonValue &line : event.value("log").toArray()) {
            fromEvents += line.toString().toLatin1();
            jsonLog << line.toString().chopped(line.toString().endsWith('\n') ? 1 : 0);
        }
        for (const QJsonValue &value : event.value("actions").toArray()) {
            const QJsonObject action = value.toObject();
            const QString rule =
                action.value("rule").isNull() ? "no rule" : action.value("rule").toString();
            jsonActions << QString("  %1 (%2): line %3")
                               .arg(action.value("sanction").toString(), rule,
                                    QString::number(action.value("line").toInt()));
        }
    }
    EXPECT_EQ(fromEvents, file);

    const HostRun text = replay("explain_rules.jsonl", {"--explain"});
    QStringList textLog;
    for (const QString &line : text.outLines()) {
        if (line.startsWith("  log: ") || line.startsWith("  log, no line end: "))
            textLog << line.section(": ", 1);
    }
    // The log holds no backslash or control character, so text shows it as it is.
    EXPECT_EQ(textLog, jsonLog);
    EXPECT_EQ(actionHeads(text), jsonActions);
}

TEST_F(ExplainRunTest, StandardInputAndPipesAreExplainedAsAFileIs)
{
    const QStringList options{"run", "--explain", "--summary"};
    const HostRun fromFile = host(options + QStringList{dataFile("summary.jsonl")});
    QFile transcript(dataFile("summary.jsonl"));
    ASSERT_TRUE(transcript.open(QIODevice::ReadOnly));
    const QByteArray input = transcript.readAll();
    // "-" replays each line as it arrives; a pipe named as a file is read whole first.
    const HostRun fromStdin = host(options + QStringList{"-"}, input);
    const HostRun fromPipe = host(options + QStringList{"/dev/stdin"}, input);
    EXPECT_EQ(fromFile.exitCode, 0) << fromFile.err.toStdString();
    EXPECT_TRUE(fromFile.out.contains("  ban (keywords): line 10: "));
    for (const HostRun &run : {fromStdin, fromPipe}) {
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        EXPECT_EQ(run.out, fromFile.out);
        EXPECT_EQ(run.err, fromFile.err);
    }
}

TEST_F(ExplainRunTest, SecondStartShowsItsOwnStartUpLines)
{
    const QList<QJsonObject> events =
        objects(replay("start_twice.jsonl", {"--explain", "--output", "jsonl"}));
    ASSERT_EQ(events.size(), 4);
    for (int index : {0, 2}) {
        QStringList log;
        for (const QJsonValue &line : events.at(index).value("log").toArray())
            log << line.toString();
        EXPECT_EQ(log, startupLogLines()) << "line " << index + 1;
    }
    EXPECT_EQ(events.at(3).value("event").toString(), "end");
    EXPECT_FALSE(events.at(3).contains("line"));
    EXPECT_EQ(events.at(3).value("log").toArray(),
              QJsonArray{"Kestrix Plugin 0.0.13 unloading - Logging Stopped. \n"});
}

TEST_F(ExplainRunTest, JsonObjectsCarryTheEventsTheirActionsAndRules)
{
    const QList<QJsonObject> events =
        objects(replay("explain_rules.jsonl", {"--explain", "--output", "jsonl"}));
    ASSERT_GE(events.size(), 10);
    for (int index = 0; index < 10; ++index)
        EXPECT_EQ(events.at(index).value("line").toInt(), index + 1);
    const QJsonObject eve = events.at(9);
    EXPECT_EQ(eve.value("event").toString(), "message");
    EXPECT_EQ(eve.value("nick").toString(), "eve");
    EXPECT_EQ(eve.value("text").toString(), "www.y.pl kasyno");
    const QJsonArray actions = eve.value("actions").toArray();
    ASSERT_EQ(actions.size(), 2);
    EXPECT_EQ(actions.at(0).toObject().value("sanction").toString(), "warning");
    EXPECT_EQ(actions.at(0).toObject().value("rule").toString(), "links or keywords");
    EXPECT_EQ(actions.at(0).toObject().value("action").toString(), "message");
    const QJsonObject kick = actions.at(1).toObject();
    EXPECT_EQ(kick.value("sanction").toString(), "kick");
    EXPECT_EQ(kick.value("rule").toString(), "keywords");
    EXPECT_EQ(kick.value("line").toInt(), 10);
    EXPECT_EQ(kick.value("kick").toObject().value("nick").toString(), "eve");
    EXPECT_EQ(kick.value("kick").toObject().value("seconds").toString(), "0");
}

// A kick whose stanza is no well-formed XML is logged and not sent: the explanation shows
// the offender found, the rule, and why nothing was sent.
TEST_F(ExplainRunTest, AKickThatIsNoXmlIsShownUnsentWithItsRuleAndWhy)
{
    static const struct {
        const char *name;
        const char *settings;
        const char *message;
        const char *action;
    } cases[] = {
        {"a nick with a control character", R"({"rooms":"lobby","ban_linki":true})",
         R"({"type":"message","room":"lobby","nick":"ev\u0001e","text":"www.x.pl"})",
         "  unsent (links): line 1: the kick of ev\\x01e from lobby is no well-formed XML (the "
         "nick holds a character XML cannot carry), so nothing was sent"},
        // The log holds the nick and the kick text 8-bit, each as "ev?e - Linki s? ...".
        {"a nick beyond XML and a kick text beyond Latin-1, a ban",
         R"({"rooms":"lobby","ban_linki":true,"ban_count2":"2","ban_link_comm":"Linki s\u0105 )"
         R"(zabronione"})",
         R"({"type":"message","room":"lobby","nick":"ev\uffffe","text":"www.x.pl"})",
         "  unsent (links): line 1: the ban of ev\\uffffe from lobby for 300 s is no well-formed "
         "XML (the nick holds a character XML cannot carry), so nothing was sent"},
        {"a kick text with a control character",
         R"({"rooms":"lobby","ban_keywords":true,"list_keywords":"kasyno ",)"
         R"("ban_keywords_comm":"bez\u0001spamu"})",
         R"({"type":"message","room":"lobby","nick":"ola","text":"kasyno"})",
         "  unsent (keywords): line 1: the kick of ola from lobby is no well-formed XML (the "
         "reason holds a character XML cannot carry), so nothing was sent"},
    };
    for (const auto &c : cases) {
        const QString settings = writeFile("s.json", c.settings);
        const QString transcript = writeFile("t.jsonl", QByteArray(c.message) + "\n");
        const HostRun run = host({"run", "--explain", "--settings", settings, transcript});
        EXPECT_EQ(run.exitCode, 0) << c.name << "\n" << run.err.toStdString();
        const QStringList lines = run.outLines();
        const int action = lines.indexOf(c.action);
        ASSERT_GT(action, 0) << c.name << "\n" << run.out.toStdString();
        EXPECT_TRUE(lines.at(action - 1).endsWith("</p>Niepoprawny node ! ")) << c.name;
        EXPECT_EQ(run.errText(), "vesk-host: events replayed: 1, replies and warnings written: 0, "
                                 "kicks sent: 0\n")
            << c.name;
    }
}

TEST_F(ExplainRunTest, AKickThatIsNoXmlIsAnUnsentActionInJsonLines)
{
    const QString settings = writeFile("s.json", R"({"rooms":"lobby","ban_linki":true})");
    const QString transcript = writeFile(
        "t.jsonl", R"({"type":"message","room":"lobby","nick":"ev\u0001e","text":"www.x.pl"})"
                   "\n");
    const HostRun run =
        host({"run", "--explain", "--output", "jsonl", "--settings", settings, transcript});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QList<QJsonObject> events = objects(run);
    ASSERT_EQ(events.size(), 2) << run.out.toStdString();
    const QString nick = QString("ev") + QChar(1) + "e";
    const QString reason = "Kestrix Plugin 0.0.13 by Zesp\u00f3? Kestrix - " + nick +
                           " - Wklejanie link\u00f3w na tym czacie jest zabronione, otrzymujesz "
                           "kicka/bana";
    const QJsonObject unsent{
        {"sanction", "unsent"},
        {"rule", "links"},
        {"line", 1},
        {"kick",
         QJsonObject{{"room", "lobby"}, {"nick", nick}, {"seconds", "0"}, {"reason", reason}}}};
    EXPECT_EQ(events.first().value("actions").toArray(), QJsonArray{unsent})
        << run.out.toStdString();
}

// A log that is not this run's whole log (the plug-in could not write it, or wrote only
// part of it) is named on standard error: an error where an explanation or a summary is
// made from it, a warning where none is.
TEST_F(ExplainRunTest, ALogThatIsNotThisRunsWholeLogIsNamed)
{
    // Few enough that their copy fits under the file-size limit below; their log does not.
    QByteArray messages;
    for (int index = 0; index < 10; ++index)
        messages += R"({"type":"message","room":"lobby","nick":"ola","text":"hello"})"
                    "\n";
    writeFile("t.jsonl", messages);
    static const struct {
        const char *name;
        const char *prepare; // shell commands run before vesk-host in its folder
        const char *problem;
        bool withoutReading; // found without --explain or --summary, which read the log
    } cases[] = {
        {"a folder", "mkdir krx_log.txt", "is a folder, which the plug-in does not write into",
         true},
        {"a FIFO", "mkfifo krx_log.txt", "is a FIFO, which the plug-in does not write into", true},
        {"a symlink", "ln -s elsewhere.txt krx_log.txt",
         "is a symlink, which the plug-in does not write into", true},
        {"an earlier run's read-only log",
         "echo 'an earlier run' > krx_log.txt; chmod 444 krx_log.txt",
         "cannot be written, so it holds an earlier run's lines", true},
        // A file-size limit stands in for a disk that fills up while the plug-in runs.
        {"a full disk", "ulimit -f 2; trap '' XFSZ", "gained no line for the message of line ",
         false},
    };
    // Root writes into a read-only file all the same: only another user's run shows it.
    const bool root = ::geteuid() == 0;
    for (const auto &c : cases) {
        if (root && QByteArray(c.prepare).contains("chmod"))
            continue;
        for (const char *options : {"--summary", "--explain", ""}) {
            if (!*options && !c.withoutReading)
                continue;
            shell("rm -rf krx_log.txt elsewhere.txt");
            const HostRun run = shell(
                QString("%1; \"$VESK_HOST\" run %2 t.jsonl > /dev/null").arg(c.prepare, options));
            const std::string name = std::string(c.name) + " " + options;
            const QString named = "vesk-host: " + QString(*options ? "" : "warning: ") +
                                  "the plug-in's log krx_log.txt " + c.problem;
            EXPECT_TRUE(run.errText().contains(named)) << name << "\n" << run.err.toStdString();
            EXPECT_EQ(run.exitCode, *options ? 4 : 0) << name << "\n" << run.err.toStdString();
        }
    }
    // The plug-in's own log, whole, draws no word.
    shell("rm -rf krx_log.txt");
    const HostRun run = host({"run", "--summary", workPath("t.jsonl")});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_FALSE(run.errText().contains("krx_log.txt")) << run.err.toStdString();
}

} // namespace
