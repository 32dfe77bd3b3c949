// Two configurations compared on one transcript: the same events replayed under settings
// A and under settings B, each event's explanations set side by side. Only what differs
// is shown: the events whose actions differ, with what each configuration did, and the
// rules whose counts differ, "links: 41 kicks → 12 kicks, 29 warnings".
//
// For a person an event reads
//
//   line 10: message from mod in lobby: see www.example.pl
//     A: ban (links): line 10: sim/anna kicks mod from lobby, banned for 300 s: ...
//     B: warning (links): line 10: sim/anna writes to lobby: ...
//
// ("A: nothing" where a side did nothing; with the log lines, each side's lines stand
// under "  A:" and "  B:"). In JSON Lines it is the event's members with an "a" and a
// "b" object, each holding its "actions" (and its "log" with the log lines).
#pragma once

#include "host/explain/explanation.h"
#include "host/explain/run_summary.h"
#include "host/session/call_output.h"

#include <QByteArray>
#include <QString>

class ConfigurationComparison {
public:
    // `withLog`: each side shows its log lines too. The explanations' calls must be
    // printed in `format`.
    ConfigurationComparison(CallOutput::Format format, bool withLog);

    // What to print for one event replayed under both: nothing when both did the same.
    QByteArray compare(const EventExplanation &a, const EventExplanation &b);
    qint64 eventsCompared() const { return m_compared; }
    qint64 eventsDiffering() const { return m_differing; }

    // After the last event, from the summaries of both runs. Text: "by rule, A → B:" and a
    // line per rule whose counts differ, or one line saying that none does. JSON Lines:
    // {"comparison":{"events":N,"differing":N,"rules":[{"rule","a":{...},"b":{...}}]}}
    // with the rules whose counts differ, their counts as the summary object has them.
    QByteArray end(const RunSummary &a, const RunSummary &b) const;

private:
    QByteArray sideText(const char *label, const EventExplanation &side) const;
    void appendSideJson(QByteArray &out, const char *name, const EventExplanation &side) const;

    CallOutput::Format m_format;
    bool m_withLog;
    qint64 m_compared = 0;
    qint64 m_differing = 0;
};

// "41 kicks, 29 warnings", "1 ban of 5 min", "nothing".
QString sanctionCountsPhrase(const SanctionCounts &counts);
