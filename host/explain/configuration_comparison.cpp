/*
 * Sets two runs of one transcript side by side. compare() takes both explanations of an event,
 * returns what to print, or nothing when the actions agree, and keeps the two event counters.
 * end() puts those counters into the JSON form but takes the counts per rule from the two
 * summaries, paired by differingRules(). The caller must pass both sides of the same event, as the
 * heading is taken from A alone.
 */
#include "host/explain/configuration_comparison.h"

#include "host/io/json_text.h"

#include <QStringList>

#include <algorithm>

namespace {

QString counted(int count, const char *one, const char *many)
{
    return QString::number(count) + QLatin1Char(' ') + QLatin1String(count == 1 ? one : many);
}

struct RulePair {
    QList<GuardRule> rules;
    SanctionCounts a;
    SanctionCounts b;
};

// Every rule row of either summary, A's order first, with its counts on both sides.
QList<RulePair> differingRules(const RunSummary &a, const RunSummary &b)
{
    QList<RulePair> pairs;
    for (const RuleSummary &row : a.rules())
        pairs.append({row.rules, row.sanctions, {}});
    // Rows are matched by their whole rule list. With links at 41 kicks in A and 12 in B, one pair
    // holds 41 and 12; a row that B alone has is appended after A's, with empty counts for A.
    for (const RuleSummary &row : b.rules()) {
        auto found = std::find_if(pairs.begin(), pairs.end(),
                                  [&](const RulePair &pair) { return pair.rules == row.rules; });
        if (found == pairs.end())
            pairs.append({row.rules, {}, row.sanctions});
        else
            found->b = row.sanctions;
    }
    // Must follow the merge: until B's rows are in, a rule that acts alike on both sides still
    // looks different.
    pairs.erase(std::remove_if(pairs.begin(), pairs.end(),
                               [](const RulePair &pair) { return pair.a == pair.b; }),
                pairs.end());
    return pairs;
}

QByteArray countsJson(const SanctionCounts &counts)
{
    QByteArray members;
    appendSanctionMembers(members, counts);
    // mid(1) drops the comma that the members start with, so that the object opens with its first
    // count.
    return '{' + members.mid(1) + '}';
}

} // namespace

QString sanctionCountsPhrase(const SanctionCounts &counts)
{
    // Bans are listed per length, while the other kinds have one number each and are left out at
    // zero: 2 kicks and 1 warning read "1 warning, 2 kicks".
    QStringList parts;
    if (counts.replies > 0)
        parts << counted(counts.replies, "reply", "replies");
    if (counts.warnings > 0)
        parts << counted(counts.warnings, "warning", "warnings");
    if (counts.kicks > 0)
        parts << counted(counts.kicks, "kick", "kicks");
    for (const auto &ban : counts.bans)
        parts << counted(ban.second, "ban", "bans") + QStringLiteral(" of ") + banLength(ban.first);
    if (counts.other > 0)
        parts << counted(counts.other, "other", "other");
    if (counts.unsent > 0)
        parts << counted(counts.unsent, "unsent kick", "unsent kicks");
    return parts.isEmpty() ? QStringLiteral("nothing") : parts.join(QStringLiteral(", "));
}

ConfigurationComparison::ConfigurationComparison(CallOutput::Format format, bool withLog)
    : m_format(format)
    , m_withLog(withLog)
{}

QByteArray ConfigurationComparison::compare(const EventExplanation &a, const EventExplanation &b)
{
    // Host steps are not counted as compared, though their actions are still compared below.
    if (a.event.counted)
        ++m_compared;
    // Log lines alone do not make an event differ, even when they are to be shown.
    if (sameActions(a.actions, b.actions))
        return QByteArray();
    ++m_differing;
    if (m_format == CallOutput::Format::Text)
        return (explanationHeading(a.event) + QLatin1Char('\n')).toUtf8() + sideText("A", a) +
               sideText("B", b);
    QByteArray out("{");
    appendExplanationEvent(out, a.event);
    appendSideJson(out, "a", a);
    appendSideJson(out, "b", b);
    out.append("}\n");
    return out;
}

QByteArray ConfigurationComparison::sideText(const char *label, const EventExplanation &side) const
{
    const QByteArray nothing = side.actions.isEmpty() ? QByteArray("nothing\n") : QByteArray();
    if (!m_withLog) {
        const QByteArray indent = QByteArray("  ") + label + ": ";
        // A copy without the log, so that explanationBody() has no log lines to print.
        EventExplanation actionsOnly;
        actionsOnly.event = side.event;
        actionsOnly.actions = side.actions;
        return nothing.isEmpty() ? explanationBody(actionsOnly, indent) : indent + nothing;
    }
    return QByteArray("  ") + label + ":\n" + explanationBody(side, "    ") +
           (nothing.isEmpty() ? QByteArray() : "    " + nothing);
}

void ConfigurationComparison::appendSideJson(QByteArray &out, const char *name,
                                             const EventExplanation &side) const
{
    out.append(",\"");
    out.append(name);
    out.append("\":{");
    if (m_withLog) {
        appendExplanationLog(out, side.log);
        out.append(',');
    }
    appendExplanationActions(out, side);
    out.append('}');
}

QByteArray ConfigurationComparison::end(const RunSummary &a, const RunSummary &b) const
{
    const QList<RulePair> pairs = differingRules(a, b);
    if (m_format == CallOutput::Format::Text) {
        // In text one sentence stands for no differences; the JSON object is written regardless,
        // with an empty "rules" list.
        if (pairs.isEmpty())
            return "by rule: every rule acts the same under A and B\n";
        QString text = QStringLiteral("by rule, A \u2192 B:\n");
        for (const RulePair &pair : pairs)
            text += QStringLiteral("  ") + guardRuleNames(pair.rules) + QStringLiteral(": ") +
                    sanctionCountsPhrase(pair.a) + QStringLiteral(" \u2192 ") +
                    sanctionCountsPhrase(pair.b) + QLatin1Char('\n');
        return text.toUtf8();
    }
    QByteArray out("{\"comparison\":{\"events\":");
    out.append(QByteArray::number(m_compared));
    out.append(",\"differing\":");
    out.append(QByteArray::number(m_differing));
    out.append(",\"rules\":[");
    for (int index = 0; index < pairs.size(); ++index) {
        const RulePair &pair = pairs.at(index);
        if (index > 0)
            out.append(',');
        out.append("{\"rule\":");
        // An empty rule list has no name to give, so null takes its place.
        if (pair.rules.isEmpty())
            out.append("null");
        else
            appendJsonString(out, guardRuleNames(pair.rules));
        out.append(",\"a\":" + countsJson(pair.a) + ",\"b\":" + countsJson(pair.b) + '}');
    }
    out.append("]}}\n");
    return out;
}
