/*
 * Counts a run's actions per stretch of transcript lines and writes them, with the summary's
 * tables, as one HTML page. ActionTimeline::add() is fed event by event; the page is built
 * afterwards by htmlReport(), which only reads the finished timelines and summaries. The helpers
 * return finished markup that their callers join, so text from a run has to pass through
 * htmlEscaped() before it reaches cell(), row() or table(), which insert what they get unchanged.
 * A series index has one meaning throughout: it picks the count in a bin, the colour and the name.
 */
#include "host/explain/html_report.h"

#include "host/io/one_line.h"

#include <QStringList>

#include <algorithm>
#include <numeric>

namespace {

// One colour per series, told apart also by people who do not see red and green apart.
const char *const seriesColours[ActionTimeline::series] = {"#e69f00", "#0072b2", "#d55e00",
                                                           "#cc79a7", "#009e73", "#999999"};

// The series is the rule's enum value, so the order of GuardRule fixes the order of bars and
// colours. {Links} gives 1; an empty list or {Links, Keywords} gives 5, the last series, since
// such an action cannot be put down to one rule.
int seriesOf(const QList<GuardRule> &rules)
{
    return rules.size() == 1 ? int(rules.first()) : ActionTimeline::series - 1;
}

// Replies and other actions are left out, so a nick that only asked for the banner scores 0 and
// topOffenders() drops it.
int offences(const SanctionCounts &counts)
{
    int bans = 0;
    // Each entry's second is how many bans it stands for, so the sum counts bans, not distinct
    // entries.
    for (const auto &ban : counts.bans)
        bans += ban.second;
    return counts.warnings + counts.kicks + bans + counts.unsent;
}

// Both tag and text go in as they are: a caller with text from a run escapes it first. With a null
// cssClass the class attribute is left out altogether.
QString cell(const QString &tag, const QString &text, const char *cssClass = nullptr)
{
    const QString classes =
        cssClass ? QStringLiteral(" class=\"") + QLatin1String(cssClass) + QLatin1Char('"')
                 : QString();
    return QLatin1Char('<') + tag + classes + QLatin1Char('>') + text + QStringLiteral("</") + tag +
           QLatin1Char('>');
}

// The first cell names the row and keeps the left alignment; the others get the class that aligns
// right. Header rows come through here too, with "th", so headings stand over their figures.
QString row(const QStringList &cells, const QString &tag = QStringLiteral("td"))
{
    QString out = QStringLiteral("<tr>");
    for (int index = 0; index < cells.size(); ++index)
        out += cell(tag, cells.at(index), index == 0 ? nullptr : "number");
    return out + QStringLiteral("</tr>\n");
}

// The order must match sanctionHeader, as nothing else ties a figure to its heading. A new count
// needs an entry in both.
QStringList sanctionCells(const SanctionCounts &counts)
{
    return {QString::number(counts.replies), QString::number(counts.warnings),
            QString::number(counts.kicks),   QString::number(counts.other),
            QString::number(counts.unsent),  htmlEscaped(bansText(counts.bans))};
}

const QStringList sanctionHeader{QStringLiteral("replies"), QStringLiteral("warnings"),
                                 QStringLiteral("kicks"),   QStringLiteral("other"),
                                 QStringLiteral("unsent"),  QStringLiteral("bans")};

// Takes rows as markup already made by row(), but header as plain cell texts. Empty rows still
// give a table with its headings.
QString table(const QString &caption, const QStringList &header, const QString &rows)
{
    return QStringLiteral("<table>\n<caption>") + caption + QStringLiteral("</caption>\n") +
           row(header, QStringLiteral("th")) + rows + QStringLiteral("</table>\n");
}

QString rulesTable(const RunSummary &summary)
{
    QString rows;
    for (const RuleSummary &rule : summary.rules())
        rows += row(QStringList{htmlEscaped(guardRuleNames(rule.rules))} +
                    sanctionCells(rule.sanctions));
    return table(QStringLiteral("By rule"), QStringList{QStringLiteral("rule")} + sanctionHeader,
                 rows);
}

// An empty nick would leave a blank cell that looks like a missing value, so it gets a
// placeholder.
QString nickName(const QString &nick)
{
    return nick.isEmpty() ? QStringLiteral("(empty nick)") : htmlEscaped(nick);
}

QString nicksTable(const RunSummary &summary)
{
    QString rows;
    for (const NickSummary &nick : summary.nicks())
        rows += row(QStringList{nickName(nick.nick), QString::number(nick.messages),
                                QString::number(nick.screened), QString::number(nick.unguarded),
                                QString::number(nick.exempt)} +
                    sanctionCells(nick.sanctions));
    const QStringList header{QStringLiteral("nick"), QStringLiteral("messages"),
                             QStringLiteral("screened"), QStringLiteral("unguarded"),
                             QStringLiteral("exempt")};
    return table(QStringLiteral("By nick"), header + sanctionHeader, rows);
}

// The offences column also counts unsent sanctions, which have no column here: 2 warnings, 1 kick
// and 1 unsent show as 4 offences, one more than the visible columns add up to.
QString offendersTable(const RunSummary &summary)
{
    const QList<NickSummary> top = topOffenders(summary, 10);
    if (top.isEmpty())
        return QStringLiteral("<p class=\"offenders\">No offenders.</p>\n");
    QString rows;
    for (const NickSummary &nick : top)
        rows +=
            row({nickName(nick.nick), QString::number(offences(nick.sanctions)),
                 QString::number(nick.sanctions.warnings), QString::number(nick.sanctions.kicks),
                 htmlEscaped(bansText(nick.sanctions.bans))});
    return table(QStringLiteral("Top offenders"),
                 {QStringLiteral("nick"), QStringLiteral("offences"), QStringLiteral("warnings"),
                  QStringLiteral("kicks"), QStringLiteral("bans")},
                 rows);
}

// QString::number() writes a point as decimal sign in every locale, which SVG attributes require.
QString number(double value) { return QString::number(value, 'f', 1); }

// One bar's pieces, stacked from the bottom in series order.
QString bar(const ActionTimeline &timeline, int index, double x, double barWidth, double bottom,
            double scale)
{
    const ActionTimeline::Counts &counts = timeline.bins().at(index);
    const qint64 first = index * timeline.width() + 1;
    const qint64 last = first + timeline.width() - 1;
    QStringList parts;
    for (int series = 0; series < ActionTimeline::series; ++series) {
        if (counts[series] > 0)
            parts << QString::number(counts[series]) + QLatin1Char(' ') +
                         timelineSeriesName(series);
    }
    QString out =
        QStringLiteral("<g><title>lines %1 to %2: %3</title>")
            .arg(first)
            .arg(last)
            .arg(parts.isEmpty() ? QStringLiteral("nothing") : parts.join(QStringLiteral(", ")));
    // SVG's y grows downwards and a rect is placed by its top edge, so the height is taken off
    // before drawing. With bottom 190, scale 60 and counts 2 and 1, the pieces start at y 70 and y
    // 10 with heights 120 and 60.
    double y = bottom;
    for (int series = 0; series < ActionTimeline::series; ++series) {
        if (counts[series] == 0)
            continue;
        const double height = counts[series] * scale;
        y -= height;
        out += QStringLiteral("<rect x=\"%1\" y=\"%2\" width=\"%3\" height=\"%4\" fill=\"%5\"/>")
                   .arg(number(x), number(y), number(barWidth), number(height),
                        QLatin1String(seriesColours[series]));
    }
    return out + QStringLiteral("</g>\n");
}

QString chart(const ActionTimeline &timeline)
{
    const double width = 640, height = 220, left = 44, bottom = 190, top = 10;
    const QVector<ActionTimeline::Counts> &bins = timeline.bins();
    // The tallest bar is the largest sum over one bin's series, not the largest single count,
    // because the pieces are stacked.
    int highest = 0;
    for (const ActionTimeline::Counts &counts : bins)
        highest = std::max(highest, std::accumulate(counts.begin(), counts.end(), 0));
    // One arg() call replaces every occurrence of the lowest marker, so two calls fill both the
    // size and the viewBox.
    QString svg = QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" class=\"chart\" "
                                 "width=\"%1\" height=\"%2\" viewBox=\"0 0 %1 %2\">\n"
                                 "<title>Actions over the transcript, by rule</title>\n")
                      .arg(width)
                      .arg(height);
    svg += QStringLiteral("<line x1=\"%1\" y1=\"%2\" x2=\"%3\" y2=\"%2\" stroke=\"#444\"/>\n")
               .arg(left)
               .arg(bottom)
               .arg(width - 4);
    // The tallest bar fills the whole 180 units between top and bottom. Without actions the scale
    // is 0, which avoids a division by zero.
    const double scale = highest > 0 ? (bottom - top) / highest : 0;
    // The bins share the 592 units right of the axis, so few bins give wide bars. With 37 bins a
    // slot is 16 units: a bar of 12.8 with 1.6 free on either side.
    const double slot = bins.isEmpty() ? 0 : (width - 4 - left) / bins.size();
    for (int index = 0; index < bins.size(); ++index)
        svg += bar(timeline, index, left + index * slot + slot * 0.1, slot * 0.8, bottom, scale);
    const qint64 lastLine = bins.size() * timeline.width();
    svg += QStringLiteral("<text x=\"%1\" y=\"%2\" text-anchor=\"end\">%3</text>\n")
               .arg(left - 6)
               .arg(top + 10)
               .arg(highest);
    svg += QStringLiteral("<text x=\"%1\" y=\"%2\" text-anchor=\"end\">0</text>\n")
               .arg(left - 6)
               .arg(bottom);
    svg += QStringLiteral("<text x=\"%1\" y=\"%2\">line 1</text>\n").arg(left).arg(bottom + 20);
    svg += QStringLiteral("<text x=\"%1\" y=\"%2\" text-anchor=\"end\">line %3</text>\n")
               .arg(width - 4)
               .arg(bottom + 20)
               .arg(lastLine);
    return svg + QStringLiteral("</svg>\n");
}

QString legend()
{
    QString out = QStringLiteral("<ul class=\"legend\">");
    for (int series = 0; series < ActionTimeline::series; ++series)
        out += QStringLiteral("<li><span class=\"swatch\" style=\"background:%1\"></span>%2</li>")
                   .arg(QLatin1String(seriesColours[series]), timelineSeriesName(series));
    return out + QStringLiteral("</ul>\n");
}

// Dereferences side.summary and side.timeline without a test, so both must be set and outlive the
// call. The arg() applies only to the literal before it, not to the joined string, so a "%1"
// inside the label stays as it is.
QString sideSection(const ReportSide &side)
{
    return QStringLiteral("<section class=\"side\">\n<h2>") + htmlEscaped(side.label) +
           QStringLiteral(
               "</h2>\n<p>Actions over the transcript, by rule (bars of %1 lines):</p>\n")
               .arg(side.timeline->width()) +
           chart(*side.timeline) + legend() + offendersTable(*side.summary) +
           rulesTable(*side.summary) + nicksTable(*side.summary) + QStringLiteral("</section>\n");
}

// Goes into the page unescaped, so it must stay free of "<" and "&" for the page to remain
// well-formed. The minimum width of .side equals the chart's width; where two sides do not fit
// next to each other, they wrap.
const char styleSheet[] =
    "body{font-family:sans-serif;margin:1.5em;color:#222;background:#fff}"
    "h1{font-size:1.4em}h2{font-size:1.15em;margin-top:0}"
    ".sides{display:flex;gap:2em;align-items:flex-start;flex-wrap:wrap}"
    ".side{flex:1;min-width:640px}"
    "table{border-collapse:collapse;margin:0.8em 0 1.2em}"
    "caption{text-align:left;font-weight:bold;padding-bottom:0.3em}"
    "th,td{border-bottom:1px solid #ddd;padding:0.2em 0.6em;text-align:left}"
    ".number{text-align:right;font-variant-numeric:tabular-nums}"
    ".chart text{font-size:11px;fill:#444}"
    ".legend{list-style:none;padding:0;display:flex;flex-wrap:wrap;gap:1em}"
    ".swatch{display:inline-block;width:0.9em;height:0.9em;margin-right:0.3em}";

} // namespace

// An event without actions still moves the last line on, so quiet stretches show as empty bins.
void ActionTimeline::add(const EventExplanation &explanation)
{
    // What the host did after the last event belongs to the last line.
    const qint64 line =
        explanation.event.line > 0 ? explanation.event.line : std::max<qint64>(m_lastLine, 1);
    // Never goes down: an event with an earlier line is counted in its own bin and takes no bins
    // away.
    m_lastLine = std::max(m_lastLine, line);
    // Must come before the bin index is worked out, because it may double m_width and is what
    // makes the bin exist.
    reach(m_lastLine);
    for (const ExplainedAction &action : explanation.actions)
        ++m_bins[int((line - 1) / m_width)][seriesOf(action.recognised.rules)];
}

// Expects a line of at least 1. Merging neighbours in pairs keeps each count within the right
// lines, since bins 2i and 2i+1 of the old width together cover exactly bin i of the doubled one.
void ActionTimeline::reach(qint64 line)
{
    while ((line - 1) / m_width >= maxBins) {
        // Rounded up so that an odd last bin keeps a place: 5 bins become 3. The new bins start at
        // zero, which the additions below rely on.
        QVector<Counts> merged((m_bins.size() + 1) / 2);
        for (int index = 0; index < m_bins.size(); ++index) {
            for (int series = 0; series < ActionTimeline::series; ++series)
                merged[index / 2][series] += m_bins.at(index)[series];
        }
        m_bins = merged;
        m_width *= 2;
    }
    const int needed = int((line - 1) / m_width) + 1;
    if (m_bins.size() < needed)
        m_bins.resize(needed);
}

// The counterpart of seriesOf(): 0 to 4 are the rules by enum value, 5 is "other". The names are
// fixed words without markup characters, so the chart and legend insert them unescaped.
QString timelineSeriesName(int seriesIndex)
{
    return seriesIndex < ActionTimeline::series - 1 ? guardRuleName(GuardRule(seriesIndex))
                                                    : QStringLiteral("other");
}

QList<NickSummary> topOffenders(const RunSummary &summary, int count)
{
    QList<NickSummary> offenders;
    for (const NickSummary &nick : summary.nicks()) {
        if (offences(nick.sanctions) > 0)
            offenders.append(nick);
    }
    std::stable_sort(offenders.begin(), offenders.end(),
                     [](const NickSummary &a, const NickSummary &b) {
                         // Strictly greater, as the sort needs for equal elements; being stable,
                         // it then leaves ties in the summary's order.
                         return offences(a.sanctions) > offences(b.sanctions);
                     });
    return offenders.mid(0, count);
}

// Each character is looked at once and the result goes to a new string, so the "&" of a reference
// just written is not escaped again: a<b&c becomes a&lt;b&amp;c.
QString htmlEscaped(const QString &text)
{
    const QString shown = shownOnOneLine(text);
    QString out;
    out.reserve(shown.size());
    for (const QChar character : shown) {
        switch (character.unicode()) {
        case '&':
            out += QLatin1String("&amp;");
            break;
        case '<':
            out += QLatin1String("&lt;");
            break;
        case '>':
            out += QLatin1String("&gt;");
            break;
        case '"':
            out += QLatin1String("&quot;");
            break;
        case '\'':
            out += QLatin1String("&#39;");
            break;
        default:
            out += character;
        }
    }
    return out;
}

// Joined by "+" rather than arg(), so a percent sign in the title or a fact is plain text. The
// bytes are UTF-8, as the page's meta element declares.
QByteArray htmlReport(const QString &title, const QStringList &facts,
                      const QList<ReportSide> &sides)
{
    QString page = QStringLiteral("<!DOCTYPE html>\n<html xmlns=\"http://www.w3.org/1999/xhtml\" "
                                  "lang=\"en\">\n<head>\n<meta charset=\"UTF-8\"/>\n<title>") +
                   htmlEscaped(title) + QStringLiteral("</title>\n<style>") +
                   QLatin1String(styleSheet) + QStringLiteral("</style>\n</head>\n<body>\n<h1>") +
                   htmlEscaped(title) + QStringLiteral("</h1>\n");
    for (const QString &fact : facts)
        page += QStringLiteral("<p class=\"fact\">") + htmlEscaped(fact) + QStringLiteral("</p>\n");
    page += QStringLiteral("<div class=\"sides\">\n");
    for (const ReportSide &side : sides)
        page += sideSection(side);
    page += QStringLiteral("</div>\n</body>\n</html>\n");
    return page.toUtf8();
}
