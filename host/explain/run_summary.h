// The summary at the end of a run: per rule and per nick, the replies, warnings, kicks
// and bans (with their lengths) the guard bot sent and the kicks it could not send, and
// per nick how its messages fared at the gates. Fed with the explanation of every event, so that a
// replay and a live room summarise alike.
//
// The gates are read from the plug-in's log: each message handling begins with
// "CONF_MSG_RECVD signal", reads the room list ("Room list set"), and writes "Room is in
// list of guarded rooms" past the room gate and "msg is not mine msg and is not from
// admin" past the exemption gate. A message whose handling logged nothing (the log was
// closed) counts as a message and at no gate.
#pragma once

#include "host/explain/explanation.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>

struct SanctionCounts {
    int replies = 0;
    int warnings = 0;
    int kicks = 0;
    QList<QPair<QString, int>> bans; // (seconds as the stanza gives them, how many), shortest first
    int other = 0;                   // messages and stanzas that carry no rule's text
    int unsent = 0;                  // kicks and bans that were no XML, so never sent

    void add(const RecognisedAction &action);
    bool operator==(const SanctionCounts &other) const;
    bool operator!=(const SanctionCounts &other) const { return !(*this == other); }
};

struct RuleSummary {
    QList<GuardRule> rules; // several: the settings gave them the same text; none: no rule
    SanctionCounts sanctions;
};

struct NickSummary {
    QString nick;
    int messages = 0;
    int screened = 0;  // passed both gates and went through the rules
    int unguarded = 0; // stopped at the room gate
    int exempt = 0;    // stopped at the exemption gate: the user, the system, a room admin
    SanctionCounts sanctions;
};

class RunSummary {
public:
    RunSummary();
    // A summary made elsewhere (by another process), from its parts as the getters below
    // give them.
    RunSummary(int events, const QList<RuleSummary> &rules, const QList<NickSummary> &nicks);

    void add(const EventExplanation &explanation);
    // The same with the gates read from `log`, every byte the plug-in logged during the
    // event, for an explanation that carries no log lines of its own.
    void add(const EventExplanation &explanation, const QByteArray &log);

    int events() const { return m_events; }
    // The four rules and the banner reply always, in that order; then rule ties and
    // actions of no rule, as they first occurred.
    const QList<RuleSummary> &rules() const { return m_rules; }
    // In the order the nicks first occurred.
    const QList<NickSummary> &nicks() const { return m_nicks; }

    // Two tables for a person, each line ending in a line feed.
    QByteArray text() const;
    // {"summary":{...}} and a line feed.
    QByteArray json() const;

private:
    RuleSummary &ruleRow(const QList<GuardRule> &rules);
    NickSummary &nickRow(const QString &nick);
    // Counts the event and, for a room message, its sender's message: the sender's row,
    // or null for any other event.
    NickSummary *countEvent(const EventDescription &event);
    void addActions(const EventExplanation &explanation, bool message);

    int m_events = 0;
    QList<RuleSummary> m_rules;
    QList<NickSummary> m_nicks;
    QHash<QString, int> m_nickRows; // index into m_nicks: a long run meets many nicks
};

// The members "replies", "warnings", "kicks", "bans", "other" and "unsent" of a JSON
// object, each after a comma.
void appendSanctionMembers(QByteArray &out, const SanctionCounts &counts);

// "5 min", "1 h", "7 d", "45 s": a ban length in the largest whole unit.
QString banLength(const QString &seconds);
// The bans of each length, "2 × 5 min, 1 × 1 h", or "-" for none.
QString bansText(const QList<QPair<QString, int>> &bans);
