// A run as one self-contained web page, for people who would rather look than read: the
// actions over the transcript by rule as an inline SVG chart, the tables per rule and per
// nick that the summary prints, and the nicks that drew the most sanctions. With two
// configurations compared, both stand side by side. No scripts and no external files;
// the page is well-formed XHTML, so that any XML reader can check it.
//
// Everything from the transcript (nicks, rooms, file names) is hostile input: it is shown
// on one line as the text output shows it, then escaped for XML.
#pragma once

#include "host/explain/explanation.h"
#include "host/explain/run_summary.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVector>

#include <array>

// The actions of a run counted in at most `maxBins` stretches of transcript lines of one
// width, which doubles whenever the lines outgrow them: bounded however long the run.
class ActionTimeline {
public:
    // The chart's series: the four rules and the banner reply, then every action that is
    // named by no rule or by several.
    static constexpr int series = 6;
    static constexpr int maxBins = 48;
    using Counts = std::array<int, series>;

    void add(const EventExplanation &explanation);

    // Transcript lines per bin; bin i holds lines i * width + 1 to (i + 1) * width.
    qint64 width() const { return m_width; }
    // The bins up to the last line seen.
    const QVector<Counts> &bins() const { return m_bins; }

private:
    // Widens the bins until `line` falls into one, and adds the bins up to it.
    void reach(qint64 line);

    qint64 m_width = 1;
    qint64 m_lastLine = 0;
    QVector<Counts> m_bins;
};

// "font size", ..., "banner reply", "other".
QString timelineSeriesName(int seriesIndex);

// The nicks with the most warnings, kicks, bans and unsent kicks, most first (ties in the
// order the nicks first occurred), at most `count`, none without any.
QList<NickSummary> topOffenders(const RunSummary &summary, int count);

// `text` shown on one line, then with & < > " and ' written as references.
QString htmlEscaped(const QString &text);

struct ReportSide {
    QString label; // "A: lobby.settings.json", or for a single run its settings
    const RunSummary *summary;
    const ActionTimeline *timeline;
};

// The page: `title` as its heading, `facts` as lines under it, then each side.
QByteArray htmlReport(const QString &title, const QStringList &facts,
                      const QList<ReportSide> &sides);
