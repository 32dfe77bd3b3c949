// `vesk-host run --compare` end to end: only the events whose actions differ, both
// sides, the rules' counts, the log that stays behind, and the refusals; and the
// `--report` page parsed and checked against the run's own summary.

#include "tests/host/cli/host_process.h"

#include <QDomDocument>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// compare.jsonl replayed under links with warnings first (A) and links and keywords with
// 5-minute bans and no warnings (B).
const char warnFirst[] = R"({"rooms":"lobby","ban_linki":true,"ost_set":true})";
// The list ends with a space because the label of list_keywords asks for words separated or ended
// by one. The ban_count2 value "2" is what appears below as 300 s and as 5 min.
const char banAtOnce[] =
    R"({"rooms":"lobby","ban_linki":true,"ban_keywords":true,"list_keywords":"kasyno ","ban_count2":"2"})";

// Gives each test its own copy of both settings files and one way to run the comparison, so the
// tests differ only in the options they add and the output they look at.
class CompareRunTest : public HostTest {
protected:
    void SetUp() override
    {
        // An override replaces the base version, so it has to be called by hand, and before
        // writeFile uses the fixture.
        HostTest::SetUp();
        m_a = writeFile("a.json", warnFirst);
        m_b = writeFile("b.json", banAtOnce);
    }

    HostRun compare(const QStringList &options = {})
    {
        // The file given to --settings is side A and the one given to --compare is side B;
        // swapping them would swap every expectation below.
        return host(QStringList{"run", "--settings", m_a, "--compare", m_b} + options +
                    QStringList{dataFile("compare.jsonl")});
    }

    // Kept as members because the host repeats these paths in its summary and in the headings of
    // the report.
    QString m_a;
    QString m_b;
};

TEST_F(CompareRunTest, TextShowsTheEventsThatDifferAndTheRulesCounts)
{
    const HostRun run = compare();
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QStringList lines = run.outLines();
    QStringList headings;
    for (const QString &line : lines) {
        if (line.startsWith("line "))
            headings << line.section(':', 0, 0);
    }
    // Line 3 is an admin's and line 4 clean: alike under both. Line 7 is ola's second
    // link: a kick under A, a ban under B.
    EXPECT_EQ(headings, QStringList({"line 5", "line 6", "line 7"})) << run.out.toStdString();
    // Guards the at(1) and at(2) below, which would abort the whole test program on shorter
    // output.
    ASSERT_GE(lines.size(), 3);
    EXPECT_TRUE(lines.at(1).startsWith("  A: warning (links): line 5: sim/anna writes to lobby"))
        << lines.at(1).toStdString();
    EXPECT_TRUE(lines.at(2).startsWith("  B: ban (links): line 5: sim/anna kicks ola from lobby, "
                                       "banned for 300 s"))
        << lines.at(2).toStdString();
    EXPECT_TRUE(run.out.endsWith("by rule, A \u2192 B:\n"
                                 "  links: 2 warnings, 1 kick \u2192 3 bans of 5 min\n"
                                 "  keywords: nothing \u2192 1 ban of 5 min\n"))
        << run.out.toStdString();
    // The totals agree with the rules' counts. A writes 3 messages, of which 2 are warnings, so
    // one is something else; B warns nobody and still writes that one. B's 4 kicks are the 3 link
    // bans and the 1 keyword ban, spread over only 3 events.
    EXPECT_EQ(run.errText(), "vesk-host: A (" + m_a +
                                 "): events replayed: 8, replies and warnings written: 3, "
                                 "kicks sent: 1\n"
                                 "vesk-host: B (" +
                                 m_b +
                                 "): events replayed: 8, replies and warnings written: 1, "
                                 "kicks sent: 4\n"
                                 "vesk-host: events whose actions differ: 3 of 8\n");
}

TEST_F(CompareRunTest, TheLogLeftBehindIsTheFirstConfigurations)
{
    ASSERT_EQ(compare().exitCode, 0);
    // Must be read before the second run, which logs to the same file in the same folder.
    const QStringList compared = logLines();
    const HostRun alone = host({"run", "--settings", m_a, dataFile("compare.jsonl")});
    ASSERT_EQ(alone.exitCode, 0);
    EXPECT_EQ(compared, logLines());
    // Two empty logs would be equal too, so the comparison above proves something only if there
    // are lines.
    EXPECT_FALSE(compared.isEmpty());
    // Nothing of the second replay stays in the folder.
    EXPECT_EQ(QDir(workPath(".")).entryList(QDir::Files | QDir::NoDotAndDotDot).size(), 3);
}

TEST_F(CompareRunTest, TheSameSettingsDifferNowhereAndStillSucceed)
{
    const HostRun run =
        host({"run", "--settings", m_a, "--compare", m_a, dataFile("compare.jsonl")});
    EXPECT_EQ(run.exitCode, 0);
    // Compared whole: with nothing to show there is no event line, and one sentence takes the
    // place of the table of rules.
    EXPECT_EQ(run.out, "by rule: every rule acts the same under A and B\n");
    EXPECT_TRUE(run.errText().endsWith("events whose actions differ: 0 of 8\n"));
}

TEST_F(CompareRunTest, JsonLinesCarryBothSidesAndTheComparison)
{
    const HostRun run = compare({"--output", "jsonl", "--explain"});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    // With jsonl the closing summary is a line of the output itself, so nothing is left for
    // standard error.
    EXPECT_EQ(run.err, QByteArray());
    const QStringList lines = run.outLines();
    // One line for each of the events 5, 6 and 7 that differ, and the comparison as the last one.
    ASSERT_EQ(lines.size(), 4) << run.out.toStdString();
    const QJsonObject line6 = QJsonDocument::fromJson(lines.at(1).toUtf8()).object();
    EXPECT_EQ(line6.value("line").toInt(), 6);
    // The nick holds markup and a ready-made entity on purpose: it must come through unchanged
    // here, and the report test expects the same text after parsing the page.
    EXPECT_EQ(line6.value("nick").toString(), "<b>eve&amp;</b>");
    const QJsonArray a = line6.value("a").toObject().value("actions").toArray();
    const QJsonArray b = line6.value("b").toObject().value("actions").toArray();
    ASSERT_EQ(a.size(), 1);
    // One message can break two rules. The link ban comes first and the keyword ban second, which
    // is why the checks below look at index 1.
    ASSERT_EQ(b.size(), 2);
    EXPECT_EQ(a.at(0).toObject().value("sanction").toString(), "warning");
    EXPECT_EQ(b.at(1).toObject().value("rule").toString(), "keywords");
    // The seconds are a JSON string. If they became a number, toString() would return an empty
    // string and this would fail.
    EXPECT_EQ(b.at(1).toObject().value("kick").toObject().value("seconds").toString(), "300");
    // --explain: each side's own log, which differs where the rules did.
    const QJsonArray logA = line6.value("a").toObject().value("log").toArray();
    const QJsonArray logB = line6.value("b").toObject().value("log").toArray();
    EXPECT_FALSE(logA.isEmpty());
    EXPECT_NE(logA, logB);
    const QJsonObject end =
        QJsonDocument::fromJson(lines.last().toUtf8()).object().value("comparison").toObject();
    EXPECT_EQ(end.value("events").toInt(), 8);
    EXPECT_EQ(end.value("differing").toInt(), 3);
    // Links and keywords, the same two rules that the text output lists.
    EXPECT_EQ(end.value("rules").toArray().size(), 2);
}

TEST_F(CompareRunTest, StandardInputIsComparedToo)
{
    const HostRun fromFile = compare();
    QFile transcript(dataFile("compare.jsonl"));
    ASSERT_TRUE(transcript.open(QIODevice::ReadOnly));
    // The same arguments as compare(), with "-" in place of the file and its contents sent as
    // standard input, so the source of the transcript is the only difference.
    const HostRun fromInput =
        host({"run", "--settings", m_a, "--compare", m_b, "-"}, transcript.readAll());
    EXPECT_EQ(fromInput.exitCode, 0) << fromInput.err.toStdString();
    EXPECT_EQ(fromInput.out, fromFile.out);
}

TEST_F(CompareRunTest, BadInputIsRefusedBeforeAnythingIsReplayed)
{
    const QString wrongKey = writeFile("wrong.json", R"({"no_such_key":true})");
    const QString notJson = writeFile("broken.json", "{");
    const QString badLine = writeFile("bad.jsonl", "{\"type\":\"message\"}\n");
    const struct {
        QStringList arguments;
        int status;
        const char *reason;
    } cases[] = {
        {{"run", "--compare", workPath("missing.json"), dataFile("compare.jsonl")},
         2,
         "missing.json: cannot read it"},
        {{"run", "--compare", wrongKey, dataFile("compare.jsonl")},
         2,
         "wrong.json: unknown key \"no_such_key\""},
        {{"run", "--compare", notJson, dataFile("compare.jsonl")}, 2, "broken.json:1:2"},
        {{"run", "--compare=", dataFile("compare.jsonl")}, 2, "--compare needs a file name"},
        {{"run", "--compare", m_b, "--compare", m_b, dataFile("compare.jsonl")},
         2,
         "--compare is given more than once"},
        {{"run", "--compare", m_b, badLine}, 2, "bad.jsonl:1:"},
        {{"connect", "--account", m_a, "--compare", m_b}, 2, "Unknown option 'compare'"},
    };
    for (const auto &testCase : cases) {
        const HostRun run = host(testCase.arguments);
        EXPECT_EQ(run.exitCode, testCase.status) << testCase.reason;
        // Searched for anywhere in the message, because the host prints the full path and the
        // folder in front of the file name differs between runs.
        EXPECT_TRUE(run.errText().contains(testCase.reason)) << testCase.reason << "\n"
                                                             << run.err.toStdString();
        EXPECT_EQ(run.out, QByteArray()) << testCase.reason;
    }
}

// Per heading of the page's h2 sections: each table's caption and its rows of cells.
struct PageSide {
    QString heading;
    // Keyed by caption, so a second table with the same caption in one section would replace the
    // first. Row 0 of each table is its header.
    QMap<QString, QList<QStringList>> tables;
    int charts = 0;
};

// Returns one entry per section in page order, or an empty list if the file cannot be opened or
// parsed. Only a parse failure fills error, so callers must check the size of the list and use
// error just as the explanation.
QList<PageSide> readPage(const QString &path, QString *error)
{
    QFile file(path);
    QDomDocument page;
    int line = 0;
    // The page is read as XML, which is stricter than a browser: an unclosed tag or an unescaped
    // "<" in a nick makes the parse fail, and the test with it.
    if (!file.open(QIODevice::ReadOnly) || !page.setContent(&file, true, error, &line))
        return {};
    QList<PageSide> sides;
    const QDomNodeList sections = page.elementsByTagName("section");
    for (int index = 0; index < sections.size(); ++index) {
        const QDomElement section = sections.at(index).toElement();
        PageSide side;
        side.heading = section.firstChildElement("h2").text();
        side.charts = section.elementsByTagName("svg").size();
        // Only tables directly under the section are visited, and below only rows directly under
        // the table. Wrapping them in another element, such as a tbody, would make them vanish
        // from the result.
        for (QDomElement table = section.firstChildElement("table"); !table.isNull();
             table = table.nextSiblingElement("table")) {
            QList<QStringList> rows;
            for (QDomElement row = table.firstChildElement("tr"); !row.isNull();
                 row = row.nextSiblingElement("tr")) {
                QStringList cells;
                // No tag name is given, so header cells and data cells are both taken and column
                // numbers stay the same in every row.
                for (QDomElement cell = row.firstChildElement(); !cell.isNull();
                     cell = cell.nextSiblingElement())
                    cells << cell.text();
                rows << cells;
            }
            side.tables.insert(table.firstChildElement("caption").text(), rows);
        }
        sides << side;
    }
    return sides;
}

TEST_F(CompareRunTest, TheReportHoldsTheSummaryOfTheRun)
{
    const QString report = workPath("report.html");
    // One run produces both the JSON summary and the page, so the two can be compared without a
    // second replay.
    const HostRun run = host({"run", "--settings", m_b, "--summary", "--output", "jsonl",
                              "--report", report, dataFile("compare.jsonl")});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    QString error;
    const QList<PageSide> sides = readPage(report, &error);
    ASSERT_EQ(sides.size(), 1) << error.toStdString();
    EXPECT_EQ(sides.at(0).charts, 1);
    const QJsonObject summary = QJsonDocument::fromJson(run.outLines().last().toUtf8())
                                    .object()
                                    .value("summary")
                                    .toObject();
    // Every nick of the summary, in its order, with its messages and kicks.
    const QList<QStringList> nicks = sides.at(0).tables.value("By nick");
    const QJsonArray expected = summary.value("nicks").toArray();
    // One more than the nicks, for the header row; the loop below therefore pairs expected entry 0
    // with table row 1.
    ASSERT_EQ(nicks.size(), expected.size() + 1);
    for (int index = 0; index < expected.size(); ++index) {
        const QJsonObject nick = expected.at(index).toObject();
        const QStringList &cells = nicks.at(index + 1);
        EXPECT_EQ(cells.at(0), nick.value("nick").toString());
        EXPECT_EQ(cells.at(1), QString::number(nick.value("messages").toInt()));
        EXPECT_EQ(cells.at(7), QString::number(nick.value("kicks").toInt()));
    }
    const QList<QStringList> offenders = sides.at(0).tables.value("Top offenders");
    ASSERT_EQ(offenders.size(), 3);
    // Two bans each: the nick that came first leads.
    EXPECT_EQ(offenders.at(1), QStringList({"ola", "2", "0", "0", "2 \u00d7 5 min"}));
    EXPECT_EQ(offenders.at(2), QStringList({"<b>eve&amp;</b>", "2", "0", "0", "2 \u00d7 5 min"}));
}

TEST_F(CompareRunTest, TheReportOfAComparisonShowsBothSides)
{
    const QString report = workPath("report.html");
    ASSERT_EQ(compare({"--report", report}).exitCode, 0);
    QString error;
    const QList<PageSide> sides = readPage(report, &error);
    ASSERT_EQ(sides.size(), 2) << error.toStdString();
    EXPECT_EQ(sides.at(0).heading, "A: " + m_a);
    EXPECT_EQ(sides.at(1).heading, "B: " + m_b);
    const QList<QStringList> rulesA = sides.at(0).tables.value("By rule");
    const QList<QStringList> rulesB = sides.at(1).tables.value("By rule");
    // The header and five rules. Rules that never acted still have a row, unlike in the text
    // output, so row 2 is links on both sides.
    ASSERT_EQ(rulesA.size(), 6);
    ASSERT_EQ(rulesB.size(), 6);
    // The same figures as the text output gives for links: 2 warnings and 1 kick under A, with "-"
    // for no bans, and three bans of 5 min under B.
    EXPECT_EQ(rulesA.at(2), QStringList({"links", "0", "2", "1", "0", "0", "-"}));
    EXPECT_EQ(rulesB.at(2), QStringList({"links", "0", "0", "0", "0", "0", "3 \u00d7 5 min"}));
}

TEST_F(CompareRunTest, AReportThatCannotBeWrittenStopsTheRunFirst)
{
    // Two different causes: a folder on the way that does not exist, and a path that is itself a
    // folder.
    for (const QString &report : {workPath("no/such/folder/r.html"), workPath(".")}) {
        const HostRun run = host({"run", "--report", report, dataFile("compare.jsonl")});
        // Exit code 4 sets output that cannot be written apart from bad input and wrong usage,
        // which give 2.
        EXPECT_EQ(run.exitCode, 4) << report.toStdString();
        EXPECT_TRUE(run.errText().startsWith("vesk-host: cannot write the report "))
            << run.err.toStdString();
        EXPECT_EQ(run.out, QByteArray());
    }
}

} // namespace
