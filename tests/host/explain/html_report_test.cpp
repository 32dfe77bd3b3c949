// The report page: well-formed whatever the nicks hold, its tables as the summary counts
// them, the offenders ranked, and the chart's bins bounded however long the run.

#include "tests/support/qt_printers.h"

#include "host/explain/html_report.h"

#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <numeric>

namespace {

// Each inner list of rules becomes one kick, so the nesting matters: an empty outer list is an
// event without actions, while an empty inner list is an action that names no rule.
EventExplanation actions(qint64 line, const QList<QList<GuardRule>> &rules)
{
    EventExplanation explanation;
    explanation.event.type = RoomEvent::Type::Message;
    explanation.event.line = line;
    for (const QList<GuardRule> &named : rules) {
        ExplainedAction action;
        action.recognised.sanction = Sanction::Kick;
        action.recognised.rules = named;
        explanation.actions.append(action);
    }
    return explanation;
}

// Adds one series over all bins, so the result doesn't depend on how wide the bins have grown. The
// series index is a GuardRule cast to int, or the last index for actions that no single rule
// accounts for.
int total(const ActionTimeline &timeline, int series)
{
    int sum = 0;
    for (const ActionTimeline::Counts &counts : timeline.bins())
        sum += counts[series];
    return sum;
}

TEST(ActionTimelineTest, BinsWidenAndKeepEveryAction)
{
    ActionTimeline timeline;
    // Every tenth line carries one Links kick, 100 in all. The other lines have no action but
    // still lengthen the timeline.
    for (qint64 line = 1; line <= 1000; ++line)
        timeline.add(actions(line, line % 10 == 0 ? QList<QList<GuardRule>>{{GuardRule::Links}}
                                                  : QList<QList<GuardRule>>{}));
    // Two actions on a line already seen: one names two rules and one names none. Both land in the
    // last series, which is why Links stays at 100 below and isn't 101.
    timeline.add(actions(1000, {{GuardRule::Links, GuardRule::Keywords}, {}}));
    EXPECT_LE(timeline.bins().size(), ActionTimeline::maxBins);
    EXPECT_EQ(timeline.width(), 32);
    EXPECT_EQ(timeline.bins().size(), 32); // 1000 lines in bins of 32
    EXPECT_EQ(total(timeline, int(GuardRule::Links)), 100);
    EXPECT_EQ(total(timeline, ActionTimeline::series - 1), 2);
    // Lines 1 to 32: the links of lines 10, 20 and 30.
    EXPECT_EQ(timeline.bins().at(0)[int(GuardRule::Links)], 3);
}

TEST(ActionTimelineTest, TheHostsLastStepCountsAtTheLastLine)
{
    ActionTimeline timeline;
    // An event without actions still moves the last line to 5, which gives five bins of one line
    // each.
    timeline.add(actions(5, {}));
    timeline.add(actions(0, {{GuardRule::FontSize}}));
    ASSERT_EQ(timeline.bins().size(), 5);
    EXPECT_EQ(timeline.bins().at(4)[int(GuardRule::FontSize)], 1);
}

TEST(HtmlReportTest, TextIsEscapedAndShownOnOneLine)
{
    // Markup characters become entities, while control characters, the right-to-left override and
    // a lone surrogate become visible backslash escapes. The printable non-ASCII letter in the
    // last case must pass unchanged.
    const struct {
        QString text;
        QString escaped;
    } cases[] = {
        {QStringLiteral("<script>x</script>"), QStringLiteral("&lt;script&gt;x&lt;/script&gt;")},
        {QStringLiteral("a&b \"c\" 'd'"), QStringLiteral("a&amp;b &quot;c&quot; &#39;d&#39;")},
        {QStringLiteral("line\nfeed\u0001"), QStringLiteral("line\\nfeed\\x01")},
        {QStringLiteral("\u202eevil"), QStringLiteral("\\u202eevil")},
        {QString(QChar(0xd800)), QStringLiteral("\\ud800")},
        {QStringLiteral("\u017caba"), QStringLiteral("\u017caba")},
    };
    for (const auto &testCase : cases)
        EXPECT_EQ(htmlEscaped(testCase.text), testCase.escaped) << testCase.escaped.toStdString();
}

NickSummary nick(const QString &name, int warnings, int kicks, int bans = 0)
{
    NickSummary row;
    row.nick = name;
    // The extra message gives even a nick without sanctions a message count of one.
    row.messages = warnings + kicks + bans + 1;
    row.sanctions.warnings = warnings;
    row.sanctions.kicks = kicks;
    if (bans > 0)
        row.sanctions.bans = {{QStringLiteral("300"), bans}};
    return row;
}

TEST(HtmlReportTest, OffendersRankByTheirSanctions)
{
    // The nick with bans and a kick comes first, and "calm" is left out although the limit of 10
    // has room. "ola" and "ida" tie on one warning and keep the order given here, which is not
    // alphabetical.
    const RunSummary summary(
        9, {}, {nick("calm", 0, 0), nick("ola", 1, 0), nick("eve", 0, 1, 2), nick("ida", 1, 0)});
    QStringList ranked;
    for (const NickSummary &row : topOffenders(summary, 10))
        ranked << row.nick;
    EXPECT_EQ(ranked, QStringList({"eve", "ola", "ida"}));
    EXPECT_EQ(topOffenders(summary, 1).size(), 1);
}

// Every text of the page's table cells and headings, in order.
QStringList pageTexts(const QByteArray &page, QString *error)
{
    // An XML reader is stricter than a browser: an unclosed tag or a bare ampersand ends the loop
    // with an error, and the texts read until then are still returned.
    QXmlStreamReader reader(page);
    QStringList texts;
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::StartElement &&
            (reader.name() == QLatin1String("td") || reader.name() == QLatin1String("h2") ||
             reader.name() == QLatin1String("h1")))
            texts << reader.readElementText(QXmlStreamReader::IncludeChildElements);
    }
    // The string is written only on failure, so the caller must pass it in empty.
    if (reader.hasError())
        *error = reader.errorString() + QStringLiteral(" at line ") +
                 QString::number(reader.lineNumber());
    return texts;
}

TEST(HtmlReportTest, APageOfHostileNicksIsWellFormedAndShowsThemAsText)
{
    // The nick holds tags, a ready-made entity that must be escaped again to survive as text, a
    // control character XML forbids, a CDATA end and a quote.
    const QString hostile = QStringLiteral("<b>&amp;\u0001]]>\"</b>");
    RunSummary summary(3, {{{GuardRule::Links}, {0, 1, 1, {}, 0, 0}}},
                       {nick(hostile, 1, 1), nick(QStringLiteral("ola"), 0, 0)});
    ActionTimeline timeline;
    timeline.add(actions(2, {{GuardRule::Links}}));
    // Both runs point to the same summary and timeline, so whatever a run shows of them appears
    // twice on the page.
    const QByteArray page =
        htmlReport(QStringLiteral("on <t>.jsonl"), {QStringLiteral("fact & <more>")},
                   {{QStringLiteral("A: <a>.json"), &summary, &timeline},
                    {QStringLiteral("B: b.json"), &summary, &timeline}});
    EXPECT_FALSE(page.contains("<script")) << page.toStdString();
    // The only source of this tag here would be the nick, written unescaped.
    EXPECT_FALSE(page.contains("<b>"));
    QString error;
    const QStringList texts = pageTexts(page, &error);
    EXPECT_EQ(error, QString());
    EXPECT_EQ(texts.first(), QStringLiteral("on <t>.jsonl"));
    EXPECT_EQ(texts.count(QStringLiteral("A: <a>.json")), 1);
    EXPECT_EQ(texts.count(QStringLiteral("B: b.json")), 1);
    // Shown as the text output shows it: the control character as an escape.
    EXPECT_EQ(texts.count(QStringLiteral("<b>&amp;\\x01]]>\"</b>")), 4); // offenders, nicks; twice
    EXPECT_EQ(page.count("<svg"), 2);
}

} // namespace
