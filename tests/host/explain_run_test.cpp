// `vesk-host run --explain` and `--summary` end to end with the real plug-in: every call
// named with its rule, each event's log lines as the log file holds them, the summary
// tables, and the same data in JSON Lines.

#include "tests/host/host_process.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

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

TEST_F(ExplainRunTest, EventLogsTogetherAreTheLogFileInJsonAndText)
{
    const HostRun jsonl = replay("explain_rules.jsonl", {"--explain", "--output", "jsonl"});
    const QByteArray file = logBytes();
    ASSERT_FALSE(file.isEmpty());
    QByteArray fromEvents;
    int lines = 0;
    for (const QJsonObject &event : objects(jsonl)) {
        for (const QJsonValue &line : event.value("log").toArray()) {
            fromEvents += line.toString().toLatin1();
            ++lines;
        }
    }
    EXPECT_EQ(fromEvents, file);

    const HostRun text = replay("explain_rules.jsonl", {"--explain"});
    int textLines = 0;
    for (const QString &line : text.outLines())
        textLines += line.startsWith("  log: ") || line.startsWith("  log, no line end: ");
    EXPECT_EQ(textLines, lines);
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

} // namespace
