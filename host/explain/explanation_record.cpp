/*
 * Writes explanations and summaries to a QDataStream and reads them back. The stream holds neither
 * names nor types, so each reader must take the fields in the order and width its writer used, and
 * a change to one needs the same change to the other. Lists travel as a count and then their
 * items. The two outer readers fill local values and hand them over only once everything was read,
 * so a failure leaves the caller's object as it was.
 */
#include "host/explain/explanation_record.h"

namespace {

void writeRules(QDataStream &out, const QList<GuardRule> &rules)
{
    out << qint32(rules.size());
    for (const GuardRule rule : rules)
        out << qint32(rule);
}

// Appends to `rules` without clearing it, so callers pass a list that is still empty.
bool readRules(QDataStream &in, QList<GuardRule> *rules)
{
    qint32 count = 0;
    in >> count;
    // The status is part of the condition so that a stream that ends early stops the loop, however
    // large the count is.
    for (qint32 index = 0; index < count && in.status() == QDataStream::Ok; ++index) {
        qint32 rule = 0;
        in >> rule;
        // Relies on FontSize being the lowest and BannerReply the highest value of the enum. A
        // rule added outside that range would be written by writeRules but refused here.
        if (rule < qint32(GuardRule::FontSize) || rule > qint32(GuardRule::BannerReply))
            return false;
        rules->append(GuardRule(rule));
    }
    return in.status() == QDataStream::Ok;
}

void writeCounts(QDataStream &out, const SanctionCounts &counts)
{
    out << qint32(counts.replies) << qint32(counts.warnings) << qint32(counts.kicks) << counts.bans
        << qint32(counts.other) << qint32(counts.unsent);
}

void readCounts(QDataStream &in, SanctionCounts *counts)
{
    // The locals have the width writeCounts casts to; bans is written without a cast and so is
    // read straight into its field. Errors are not reported from here: readSummary checks the
    // status.
    qint32 replies = 0, warnings = 0, kicks = 0, other = 0, unsent = 0;
    in >> replies >> warnings >> kicks >> counts->bans >> other >> unsent;
    counts->replies = replies;
    counts->warnings = warnings;
    counts->kicks = kicks;
    counts->other = other;
    counts->unsent = unsent;
}

void writeAction(QDataStream &out, const ExplainedAction &action)
{
    const RecognisedAction &recognised = action.recognised;
    out << qint32(recognised.sanction);
    writeRules(out, recognised.rules);
    out << recognised.nick << recognised.seconds << action.printed;
    // Written for each action, with empty strings when the call was made, so the record has one
    // layout and readAction needs no case for unsent kicks.
    const KickStanza &kick = action.unsentKick;
    out << kick.room << kick.nick << kick.seconds << kick.reason;
}

bool readAction(QDataStream &in, ExplainedAction *action)
{
    RecognisedAction &recognised = action->recognised;
    qint32 sanction = 0;
    in >> sanction;
    if (sanction < qint32(Sanction::Reply) || sanction > qint32(Sanction::Unsent))
        return false;
    recognised.sanction = Sanction(sanction);
    if (!readRules(in, &recognised.rules))
        return false;
    in >> recognised.nick >> recognised.seconds >> action->printed;
    KickStanza &kick = action->unsentKick;
    in >> kick.room >> kick.nick >> kick.seconds >> kick.reason;
    return in.status() == QDataStream::Ok;
}

} // namespace

void writeExplanation(QDataStream &out, const EventExplanation &explanation, bool withLog)
{
    out << qint64(explanation.event.line) << qint32(explanation.event.type);
    // Without the log an empty list is written rather than nothing, so the reader does not have to
    // know how `withLog` was set.
    out << (withLog ? explanation.log : QList<QByteArray>());
    out << qint32(explanation.actions.size());
    for (const ExplainedAction &action : explanation.actions)
        writeAction(out, action);
}

bool readExplanation(QDataStream &in, const EventDescription &event, EventExplanation *explanation)
{
    qint64 line = 0;
    qint32 type = 0;
    qint32 actions = 0;
    EventExplanation read;
    read.event = event;
    in >> line >> type >> read.log >> actions;
    // Checked before any action is read: a different line or type means the two processes are no
    // longer at the same event, and what follows would be credited to the wrong one.
    if (in.status() != QDataStream::Ok || line != event.line || type != qint32(event.type))
        return false;
    // Needs no status test of its own, as readAction fails as soon as the stream does.
    for (qint32 index = 0; index < actions; ++index) {
        ExplainedAction action;
        if (!readAction(in, &action))
            return false;
        read.actions.append(action);
    }
    *explanation = read;
    return true;
}

void writeSummary(QDataStream &out, const RunSummary &summary)
{
    out << qint32(summary.events()) << qint32(summary.rules().size());
    for (const RuleSummary &row : summary.rules()) {
        writeRules(out, row.rules);
        writeCounts(out, row.sanctions);
    }
    out << qint32(summary.nicks().size());
    for (const NickSummary &row : summary.nicks()) {
        out << row.nick << qint32(row.messages) << qint32(row.screened) << qint32(row.unguarded)
            << qint32(row.exempt);
        writeCounts(out, row.sanctions);
    }
}

bool readSummary(QDataStream &in, RunSummary *summary)
{
    qint32 events = 0;
    qint32 count = 0;
    in >> events >> count;
    QList<RuleSummary> rules;
    for (qint32 index = 0; index < count && in.status() == QDataStream::Ok; ++index) {
        RuleSummary row;
        if (!readRules(in, &row.rules))
            return false;
        readCounts(in, &row.sanctions);
        rules.append(row);
    }
    in >> count;
    QList<NickSummary> nicks;
    for (qint32 index = 0; index < count && in.status() == QDataStream::Ok; ++index) {
        NickSummary row;
        qint32 messages = 0, screened = 0, unguarded = 0, exempt = 0;
        in >> row.nick >> messages >> screened >> unguarded >> exempt;
        row.messages = messages;
        row.screened = screened;
        row.unguarded = unguarded;
        row.exempt = exempt;
        readCounts(in, &row.sanctions);
        nicks.append(row);
    }
    // The loops above end quietly on a broken stream and leave shortened lists; this turns that
    // into a failure before the caller's summary is replaced.
    if (in.status() != QDataStream::Ok)
        return false;
    *summary = RunSummary(events, rules, nicks);
    return true;
}
