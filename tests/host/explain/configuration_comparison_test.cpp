// Two configurations set side by side: which events are shown, how each side reads in
// text and in JSON Lines, and the rules whose counts differ.

#include "tests/support/qt_printers.h"

#include "host/explain/configuration_comparison.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

// Compares explanations of the same event under two configurations, A and B, and then the run
// summaries of both. The helpers action and message build by hand what a replay would yield, so no
// plug-in runs here. ConfigurationComparison takes the events pair by pair through compare, which
// returns the bytes to print, or none when both sides act alike, and counts as it goes; end then
// takes the two summaries and reports by rule. The tests build a fresh comparison where counts
// matter, because the counts live in the object.
ExplainedAction action(Sanction sanction, QList<GuardRule> rules, const QByteArray &printed,
                       const QString &seconds = QString())
{
    ExplainedAction explained;
    explained.recognised.sanction = sanction;
    explained.recognised.rules = rules;
    explained.recognised.nick = QStringLiteral("ola");
    explained.recognised.seconds = seconds;
    explained.printed = printed;
    return explained;
}

// The event is the same for both sides apart from what the caller passes. The log has a default so
// that only tests about the log need to give one.
EventExplanation message(qint64 line, const QList<ExplainedAction> &actions,
                         const QList<QByteArray> &log = {"CONF_MSG_RECVD signal \n"})
{
    EventExplanation explanation;
    explanation.event.type = RoomEvent::Type::Message;
    explanation.event.line = line;
    explanation.event.room = QStringLiteral("lobby");
    explanation.event.nick = QStringLiteral("ola");
    explanation.event.text = QStringLiteral("www.x.pl");
    explanation.log = log;
    explanation.actions = actions;
    return explanation;
}

const ExplainedAction kick = action(Sanction::Kick, {GuardRule::Links}, "line 4: kicks ola");
// Has the same rule and nick as kick and differs in its sanction and printed text, so a pair of
// the two stands for a setting that turns kicks into warnings.
const ExplainedAction warning =
    action(Sanction::Warning, {GuardRule::Links}, "line 4: writes to lobby");

TEST(ConfigurationComparisonTest, EventsThatActAlikeShowNothing)
{
    ConfigurationComparison comparison(CallOutput::Format::Text, false);
    EXPECT_EQ(comparison.compare(message(4, {kick}), message(4, {kick})), QByteArray());
    // The logs differ but neither side acts, so the event counts as compared and not as differing:
    // only actions decide.
    EXPECT_EQ(comparison.compare(message(5, {}), message(5, {}, {"other log \n"})), QByteArray());
    EXPECT_EQ(comparison.eventsCompared(), 2);
    EXPECT_EQ(comparison.eventsDiffering(), 0);
}

TEST(ConfigurationComparisonTest, TextShowsBothSidesUnderTheEvent)
{
    // Without the log a side's actions follow its letter on the same line, and the letter is
    // repeated for a second action. With the log the letter stands alone, and the log lines and
    // actions are indented beneath it. A side without actions says "nothing" in both layouts, so
    // it cannot be taken for one left out.
    const struct {
        const char *name;
        QList<ExplainedAction> a;
        QList<ExplainedAction> b;
        bool withLog;
        QByteArray shown;
    } cases[] = {
        {"kick against warning",
         {kick},
         {warning},
         false,
         "line 4: message from ola in lobby: www.x.pl\n"
         "  A: kick (links): line 4: kicks ola\n"
         "  B: warning (links): line 4: writes to lobby\n"},
        {"nothing under B",
         {kick, warning},
         {},
         false,
         "line 4: message from ola in lobby: www.x.pl\n"
         "  A: kick (links): line 4: kicks ola\n"
         "  A: warning (links): line 4: writes to lobby\n"
         "  B: nothing\n"},
        {"with the log",
         {},
         {kick},
         true,
         "line 4: message from ola in lobby: www.x.pl\n"
         "  A:\n"
         "    log: CONF_MSG_RECVD signal \n"
         "    nothing\n"
         "  B:\n"
         "    log: CONF_MSG_RECVD signal \n"
         "    kick (links): line 4: kicks ola\n"},
    };
    for (const auto &testCase : cases) {
        ConfigurationComparison comparison(CallOutput::Format::Text, testCase.withLog);
        EXPECT_EQ(comparison.compare(message(4, testCase.a), message(4, testCase.b)),
                  testCase.shown)
            << testCase.name;
        // The count is 1 in each round because the comparison is new; one object kept across the
        // loop would reach 3.
        EXPECT_EQ(comparison.eventsDiffering(), 1) << testCase.name;
    }
}

TEST(ConfigurationComparisonTest, ABanDiffersFromTheSameBanOfAnotherLength)
{
    ConfigurationComparison comparison(CallOutput::Format::Text, false);
    // The printed text is "ban" on both sides on purpose. Rules and nick match as well, so only
    // the seconds, 300 against 600, can make the event differ.
    const ExplainedAction fiveMinutes = action(Sanction::Ban, {GuardRule::Links}, "ban", "300");
    const ExplainedAction tenMinutes = action(Sanction::Ban, {GuardRule::Links}, "ban", "600");
    EXPECT_NE(comparison.compare(message(4, {fiveMinutes}), message(4, {tenMinutes})),
              QByteArray());
}

TEST(ConfigurationComparisonTest, JsonLinesHoldTheEventAndBothSides)
{
    ConfigurationComparison comparison(CallOutput::Format::Jsonl, true);
    ExplainedAction jsonKick = kick;
    // In JSON Lines the printed form of a call is itself an object. Its members are merged into
    // the action, which is why "action" is read below right beside "sanction" and "rule".
    jsonKick.printed = R"({"line":4,"action":"xml"})";
    const QByteArray shown = comparison.compare(message(4, {jsonKick}), message(4, {}));
    ASSERT_TRUE(shown.endsWith("}\n")) << shown.toStdString();
    const QJsonObject object = QJsonDocument::fromJson(shown).object();
    EXPECT_EQ(object.value("line").toInt(), 4);
    EXPECT_EQ(object.value("event").toString(), "message");
    EXPECT_EQ(object.value("nick").toString(), "ola");
    const QJsonObject a = object.value("a").toObject();
    ASSERT_EQ(a.value("actions").toArray().size(), 1);
    const QJsonObject first = a.value("actions").toArray().at(0).toObject();
    EXPECT_EQ(first.value("sanction").toString(), "kick");
    EXPECT_EQ(first.value("rule").toString(), "links");
    EXPECT_EQ(first.value("action").toString(), "xml");
    EXPECT_EQ(a.value("log").toArray().at(0).toString(), "CONF_MSG_RECVD signal \n");
    EXPECT_EQ(object.value("b").toObject().value("actions").toArray().size(), 0);
}

TEST(ConfigurationComparisonTest, CountsReadAsAPhrase)
{
    // The counts stand in the order replies, warnings, kicks, bans, other, unsent, and a ban is a
    // pair of seconds and count. So {"300", 2} reads "2 bans of 5 min" and {"86400", 1} reads "1
    // ban of 1 d". Zero counts are left out, and a phrase with nothing in it becomes "nothing".
    const struct {
        SanctionCounts counts;
        const char *phrase;
    } cases[] = {
        {{}, "nothing"},
        {{0, 0, 41, {}, 0, 0}, "41 kicks"},
        {{0, 29, 12, {}, 0, 0}, "29 warnings, 12 kicks"},
        {{1, 1, 1, {}, 0, 0}, "1 reply, 1 warning, 1 kick"},
        {{0, 0, 0, {{"300", 2}, {"86400", 1}}, 0, 0}, "2 bans of 5 min, 1 ban of 1 d"},
        {{0, 0, 0, {}, 3, 1}, "3 other, 1 unsent kick"},
    };
    for (const auto &testCase : cases)
        EXPECT_EQ(sanctionCountsPhrase(testCase.counts), testCase.phrase) << testCase.phrase;
}

RunSummary summaryOf(const QList<RuleSummary> &rules) { return RunSummary(0, rules, {}); }

TEST(ConfigurationComparisonTest, TheEndNamesOnlyTheRulesThatDiffer)
{
    const RunSummary a = summaryOf(
        {{{GuardRule::Links}, {0, 0, 41, {}, 0, 0}}, {{GuardRule::Keywords}, {0, 2, 0, {}, 0, 0}}});
    // The keywords row equals the one in a, so it must not be reported. The row for links and
    // keywords together exists only here; the missing side counts as no actions, which gives
    // "nothing → 1 warning".
    const RunSummary b =
        summaryOf({{{GuardRule::Links}, {0, 29, 12, {}, 0, 0}},
                   {{GuardRule::Keywords}, {0, 2, 0, {}, 0, 0}},
                   {{GuardRule::Links, GuardRule::Keywords}, {0, 1, 0, {}, 0, 0}}});
    ConfigurationComparison text(CallOutput::Format::Text, false);
    EXPECT_EQ(text.end(a, b), "by rule, A \u2192 B:\n"
                              "  links: 41 kicks \u2192 29 warnings, 12 kicks\n"
                              "  links or keywords: nothing \u2192 1 warning\n");
    // A summary against itself still yields a line, so that an empty result is not mistaken for a
    // comparison that did not finish.
    EXPECT_EQ(text.end(a, a), "by rule: every rule acts the same under A and B\n");

    ConfigurationComparison json(CallOutput::Format::Jsonl, false);
    const QJsonObject end =
        QJsonDocument::fromJson(json.end(a, b)).object().value("comparison").toObject();
    const QJsonArray rules = end.value("rules").toArray();
    // Two rows, links and the combined one; the unchanged keywords row is left out of the JSON as
    // it is from the text.
    ASSERT_EQ(rules.size(), 2);
    EXPECT_EQ(rules.at(0).toObject().value("rule").toString(), "links");
    EXPECT_EQ(rules.at(0).toObject().value("a").toObject().value("kicks").toInt(), 41);
    EXPECT_EQ(rules.at(0).toObject().value("b").toObject().value("warnings").toInt(), 29);
    EXPECT_EQ(rules.at(1).toObject().value("a").toObject().value("warnings").toInt(), 0);
}

} // namespace
