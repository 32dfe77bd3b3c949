/*
 * Tallies what the events of a run led to and renders the totals as two text tables or one JSON
 * object. Both add() methods take the same path: countEvent() counts the event and finds the
 * sender's row, a GateTally reads the log lines into that row, and addActions() books each
 * sanction by rule and, where there is a sender or a nick, by nick. New rows are appended to
 * lists, and the hash from nick to list index has to stay in step with the nick list. text() and
 * json() only read these rows.
 */
#include "host/explain/run_summary.h"

#include "host/io/console.h"
#include "host/io/json_text.h"
#include "services/log_lines.h"

#include <QStringList>

#include <algorithm>
#include <cstring>

namespace {

using LogLine::messageReceived;
using LogLine::roomGuarded;
using LogLine::roomListRead;
using LogLine::senderScreened;

// Lengths that are whole numbers sort by value, before any that are not.
bool shorterBan(const QPair<QString, int> &a, const QPair<QString, int> &b)
{
    bool aIsNumber = false;
    bool bIsNumber = false;
    // The conversion yields 0 for text that is no number or overflows, so the flags have to be
    // compared before the values.
    const qlonglong aSeconds = a.first.toLongLong(&aIsNumber);
    const qlonglong bSeconds = b.first.toLongLong(&bIsNumber);
    if (aIsNumber != bIsNumber)
        return aIsNumber;
    if (aIsNumber && aSeconds != bSeconds)
        return aSeconds < bSeconds;
    // Equal numbers spelt differently are ordered by their text, "060" before "60", so two
    // distinct lengths never tie.
    return a.first < b.first;
}

QString shownNick(const QString &nick)
{
    return nick.isEmpty() ? QStringLiteral("(empty nick)") : shownOnOneLine(nick);
}

// Columns padded to their widest cell: the first and the last left-aligned, the numbers
// between them right-aligned.
QString table(const QStringList &header, const QList<QStringList> &rows)
{
    // Widths start from the header and grow with the rows. They are indexed by the rows' columns,
    // so no row may have more cells than the header.
    QList<int> widths;
    for (const QString &cell : header)
        widths << cell.size();
    for (const QStringList &row : rows) {
        for (int column = 0; column < row.size(); ++column)
            widths[column] = std::max(widths.at(column), row.at(column).size());
    }
    QString text;
    const auto appendRow = [&](const QStringList &row) {
        QString line = QStringLiteral("  ");
        for (int column = 0; column < row.size(); ++column) {
            // With two or more columns the last one is written unpadded, so short cells leave no
            // trailing blanks.
            const bool last = column == row.size() - 1;
            if (column > 0)
                line += QStringLiteral("  ");
            if (column == 0)
                line += row.at(column).leftJustified(widths.at(column));
            else if (last)
                line += row.at(column);
            else
                line += row.at(column).rightJustified(widths.at(column));
        }
        text += line + QLatin1Char('\n');
    };
    appendRow(header);
    for (const QStringList &row : rows)
        appendRow(row);
    return text;
}

// The columns that only show when a row has a count in them.
struct RareColumns {
    bool other = false;
    bool unsent = false;
};

// The sanction columns of a row: replies, warnings, kicks, [other,] [unsent,] bans.
QStringList sanctionCells(const SanctionCounts &counts, RareColumns shown)
{
    QStringList cells{QString::number(counts.replies), QString::number(counts.warnings),
                      QString::number(counts.kicks)};
    if (shown.other)
        cells << QString::number(counts.other);
    if (shown.unsent)
        cells << QString::number(counts.unsent);
    cells << bansText(counts.bans);
    return cells;
}

QStringList sanctionHeader(RareColumns shown)
{
    QStringList header{QStringLiteral("replies"), QStringLiteral("warnings"),
                       QStringLiteral("kicks")};
    if (shown.other)
        header << QStringLiteral("other");
    if (shown.unsent)
        header << QStringLiteral("unsent");
    header << QStringLiteral("bans");
    return header;
}

// Whether the `size` bytes at `line` end with `marker`. endsWith: a kick stanza logged
// just before a line has no line end of its own.
template <int N>
bool endsWith(const char *line, int size, const char (&marker)[N])
{
    // N counts the literal's closing null, hence N - 1. The size test comes first, so a line
    // shorter than the marker is never compared from before its start.
    return size >= N - 1 && std::memcmp(line + size - (N - 1), marker, N - 1) == 0;
}

// A message's handlings, each tallied at the last gate line it wrote, fed the event's
// log lines in order.
class GateTally {
public:
    explicit GateTally(NickSummary &row)
        : m_row(row)
    {}
    void line(const char *line, int size)
    {
        // A received line opens the next handling, so the one before it is tallied first.
        if (endsWith(line, size, messageReceived)) {
            tally();
            m_reached = Reached::Received;
        } else if (m_reached == Reached::Nothing) {
            // Gate lines before the first received line belong to no handling and are skipped.
            return;
        } else if (endsWith(line, size, roomListRead)) {
            m_reached = Reached::RoomList;
        } else if (endsWith(line, size, roomGuarded)) {
            m_reached = Reached::Guarded;
        } else if (endsWith(line, size, senderScreened)) {
            m_reached = Reached::Screened;
        }
    }
    // The last handling has no received line after it to close it, so this must be called once
    // after the last line. A second call would count that handling again.
    void finish() { tally(); }

private:
    enum class Reached { Nothing, Received, RoomList, Guarded, Screened };
    // Received, room list, guarded and then another received line add one to `exempt`, because the
    // handling got no further than the room gate. Nothing and Received add to no column.
    void tally()
    {
        if (m_reached == Reached::RoomList)
            ++m_row.unguarded;
        else if (m_reached == Reached::Guarded)
            ++m_row.exempt;
        else if (m_reached == Reached::Screened)
            ++m_row.screened;
    }

    // Refers to a row in the summary's nick list, so no nick may be added while the tally is in
    // use.
    NickSummary &m_row;
    Reached m_reached = Reached::Nothing;
};

} // namespace

// appendJsonMember() brings its own leading comma, so the object must already hold a member when
// this is called; the array written by hand supplies its comma itself.
void appendSanctionMembers(QByteArray &out, const SanctionCounts &counts)
{
    appendJsonMember(out, "replies", counts.replies);
    appendJsonMember(out, "warnings", counts.warnings);
    appendJsonMember(out, "kicks", counts.kicks);
    out.append(",\"bans\":[");
    for (int index = 0; index < counts.bans.size(); ++index) {
        if (index > 0)
            out.append(',');
        // The length stays a string, as the stanza gave it, since it need not be a number.
        out.append("{\"seconds\":");
        appendJsonString(out, counts.bans.at(index).first);
        appendJsonMember(out, "count", counts.bans.at(index).second);
        out.append('}');
    }
    out.append(']');
    appendJsonMember(out, "other", counts.other);
    appendJsonMember(out, "unsent", counts.unsent);
}

void SanctionCounts::add(const RecognisedAction &action)
{
    // Only a ban leaves the switch by `break` and goes on to the list below; the other sanctions
    // are plain counters.
    switch (action.sanction) {
    case Sanction::Reply:
        ++replies;
        return;
    case Sanction::Warning:
        ++warnings;
        return;
    case Sanction::Kick:
        ++kicks;
        return;
    case Sanction::Ban:
        break;
    case Sanction::Message:
    case Sanction::Xml:
        ++other;
        return;
    case Sanction::Unsent:
        ++unsent;
        return;
    }
    // Lengths are matched as text, so "60" and "060" get an entry each.
    for (auto &ban : bans) {
        if (ban.first == action.seconds) {
            ++ban.second;
            return;
        }
    }
    bans.append({action.seconds, 1});
    // Only a new length can disturb the order, so raising a count needs no sort. Sorting also lets
    // operator== match two tallies whose bans arrived in a different order.
    std::sort(bans.begin(), bans.end(), shorterBan);
}

bool SanctionCounts::operator==(const SanctionCounts &other) const
{
    return replies == other.replies && warnings == other.warnings && kicks == other.kicks &&
           bans == other.bans && this->other == other.other && unsent == other.unsent;
}

// Takes the rows as given and rebuilds only the hash. Should a nick occur twice, the hash keeps
// the later row.
RunSummary::RunSummary(int events, const QList<RuleSummary> &rules, const QList<NickSummary> &nicks)
    : m_events(events)
    , m_rules(rules)
    , m_nicks(nicks)
{
    for (int index = 0; index < m_nicks.size(); ++index)
        m_nickRows.insert(m_nicks.at(index).nick, index);
}

// Seeding these rows shows the rules with zeros even when nothing was sent, and keeps them first,
// since other rows are appended after them.
RunSummary::RunSummary()
{
    for (const GuardRule rule : {GuardRule::FontSize, GuardRule::Links, GuardRule::Keywords,
                                 GuardRule::NickLinks, GuardRule::BannerReply})
        m_rules.append({{rule}, {}});
}

void RunSummary::add(const EventExplanation &explanation)
{
    NickSummary *sender = countEvent(explanation.event);
    if (sender != nullptr) {
        GateTally gates(*sender);
        for (const QByteArray &line : explanation.log)
            gates.line(line.constData(), line.size());
        gates.finish();
    }
    // The sender's row is finished with by now: addActions() may append a nick row, which can move
    // the rows the pointer leads into. Only whether there was a sender is passed on.
    addActions(explanation, sender != nullptr);
}

void RunSummary::add(const EventExplanation &explanation, const QByteArray &log)
{
    NickSummary *sender = countEvent(explanation.event);
    if (sender != nullptr) {
        GateTally gates(*sender);
        const char *const bytes = log.constData();
        for (int start = 0; start < log.size();) {
            // The search is bounded by the length, so a null byte in the log does not end it. Each
            // piece keeps its line feed, and a last piece without one runs to the end: "ab\ncd" is
            // fed as 3 bytes, then 2.
            const void *end = std::memchr(bytes + start, '\n', size_t(log.size() - start));
            const int next =
                end != nullptr ? int(static_cast<const char *>(end) - bytes) + 1 : log.size();
            gates.line(bytes + start, next - start);
            start = next;
        }
        gates.finish();
    }
    addActions(explanation, sender != nullptr);
}

NickSummary *RunSummary::countEvent(const EventDescription &event)
{
    // The two counts are independent: a room message whose event is not counted still raises its
    // sender's messages.
    if (event.counted)
        ++m_events;
    if (!isRoomMessage(event))
        return nullptr;
    NickSummary &row = nickRow(event.nick);
    ++row.messages;
    return &row;
}

void RunSummary::addActions(const EventExplanation &explanation, bool message)
{
    for (const ExplainedAction &action : explanation.actions) {
        const RecognisedAction &recognised = action.recognised;
        ruleRow(recognised.rules).sanctions.add(recognised);
        // For a room message, an action without a nick goes to the row of the empty nick; for
        // other events it shows only in the rule table.
        if (message || !recognised.nick.isEmpty())
            nickRow(recognised.nick).sanctions.add(recognised);
    }
}

RuleSummary &RunSummary::ruleRow(const QList<GuardRule> &rules)
{
    for (RuleSummary &row : m_rules) {
        // Lists compare element by element, so a tie matches only with its rules in the same
        // order. The empty list is a key like any other and gathers the actions of no rule.
        if (row.rules == rules)
            return row;
    }
    m_rules.append({rules, {}});
    return m_rules.last();
}

NickSummary &RunSummary::nickRow(const QString &nick)
{
    const auto found = m_nickRows.constFind(nick);
    if (found != m_nickRows.cend())
        return m_nicks[*found];
    // The size before the append is the new row's index, so this has to come before the row is
    // added.
    m_nickRows.insert(nick, m_nicks.size());
    NickSummary row;
    row.nick = nick;
    m_nicks.append(row);
    return m_nicks.last();
}

QByteArray RunSummary::text() const
{
    // Every action is counted in a rule's row: those rows tell which columns any row needs.
    RareColumns shown;
    for (const RuleSummary &row : m_rules) {
        shown.other = shown.other || row.sanctions.other > 0;
        shown.unsent = shown.unsent || row.sanctions.unsent > 0;
    }

    QList<QStringList> ruleRows;
    // The same `shown` shapes header and cells, which gives them the equal number of columns
    // table() relies on.
    for (const RuleSummary &row : m_rules)
        ruleRows << (QStringList{guardRuleNames(row.rules)} + sanctionCells(row.sanctions, shown));
    QString text = QLatin1String(programPrefix) + QStringLiteral("by rule:\n") +
                   table(QStringList{QStringLiteral("rule")} + sanctionHeader(shown), ruleRows);

    // No line feed yet, because an empty list ends the sentence on this same line.
    text += QLatin1String(programPrefix) + QStringLiteral("by nick:");
    if (m_nicks.isEmpty())
        return (text + QStringLiteral(" no messages and no actions\n")).toUtf8();
    QList<QStringList> nickRows;
    for (const NickSummary &row : m_nicks) {
        nickRows << (QStringList{shownNick(row.nick), QString::number(row.messages),
                                 QString::number(row.screened), QString::number(row.unguarded),
                                 QString::number(row.exempt)} +
                     sanctionCells(row.sanctions, shown));
    }
    const QStringList nickHeader =
        QStringList{QStringLiteral("nick"), QStringLiteral("messages"), QStringLiteral("screened"),
                    QStringLiteral("unguarded"), QStringLiteral("exempt")} +
        sanctionHeader(shown);
    text += QLatin1Char('\n') + table(nickHeader, nickRows);
    return text.toUtf8();
}

// Unlike the tables, this writes "other" and "unsent" even when they are zero, so the members do
// not vary between runs.
QByteArray RunSummary::json() const
{
    QByteArray out("{\"summary\":{\"events\":");
    out.append(QByteArray::number(m_events));
    out.append(",\"rules\":[");
    for (int index = 0; index < m_rules.size(); ++index) {
        const RuleSummary &row = m_rules.at(index);
        if (index > 0)
            out.append(',');
        out.append("{\"rule\":");
        if (row.rules.isEmpty())
            out.append("null");
        else
            appendJsonString(out, guardRuleNames(row.rules));
        appendSanctionMembers(out, row.sanctions);
        out.append('}');
    }
    out.append("],\"nicks\":[");
    for (int index = 0; index < m_nicks.size(); ++index) {
        const NickSummary &row = m_nicks.at(index);
        if (index > 0)
            out.append(',');
        out.append("{\"nick\":");
        // The nick does not pass through shownNick() here, so an empty one stays an empty string.
        appendJsonString(out, row.nick);
        appendJsonMember(out, "messages", row.messages);
        appendJsonMember(out, "screened", row.screened);
        appendJsonMember(out, "unguarded", row.unguarded);
        appendJsonMember(out, "exempt", row.exempt);
        appendSanctionMembers(out, row.sanctions);
        out.append('}');
    }
    out.append("]}}\n");
    return out;
}

QString bansText(const QList<QPair<QString, int>> &bans)
{
    if (bans.isEmpty())
        return QStringLiteral("-");
    QStringList parts;
    for (const auto &ban : bans)
        parts << QString::number(ban.second) + QStringLiteral(" \u00d7 ") + banLength(ban.first);
    return parts.join(QStringLiteral(", "));
}

QString banLength(const QString &seconds)
{
    bool isNumber = false;
    const qlonglong value = seconds.toLongLong(&isNumber);
    // Zero divides by every unit and would come out as "0 d", so it is caught here. Text that is
    // no number, or too large for 64 bits, is shown as it stands.
    if (!isNumber || value <= 0)
        return seconds + QStringLiteral(" s");
    const struct {
        qlonglong seconds;
        const char *unit;
    } units[] = {{86400, " d"}, {3600, " h"}, {60, " min"}};
    // The largest unit that divides exactly wins: 604800 gives "7 d", 90000 gives "25 h", 5400
    // gives "90 min", and 45 falls through to seconds.
    for (const auto &unit : units) {
        if (value % unit.seconds == 0)
            return QString::number(value / unit.seconds) + QLatin1String(unit.unit);
    }
    return QString::number(value) + QStringLiteral(" s");
}
