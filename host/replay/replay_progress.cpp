/*
 * Counts finished events and decides by the clock when the next progress line is due. eventEnds()
 * runs after each event and returns early until then; show() works out the rate and the time left
 * from the totals since construction.
 */
#include "host/replay/replay_progress.h"

#include "host/io/console.h"

#include <QByteArray>

#include <algorithm>
#include <cmath>

namespace {

constexpr qint64 firstShownMs = 2000;
constexpr qint64 shownEveryMs = 1000;

// The waits that VESK_HOST_PROGRESS_MS sets, or -1 when it sets none.
qint64 waitsFromEnvironment()
{
    bool ok = false;
    const qint64 ms = qEnvironmentVariable("VESK_HOST_PROGRESS_MS").toLongLong(&ok);
    return ok && ms >= 0 ? ms : -1;
}

// Cuts off what is below the smaller unit shown: 3725 seconds give "1 h 2 min".
QByteArray duration(qint64 seconds)
{
    if (seconds < 60)
        return QByteArray::number(seconds) + " s";
    if (seconds < 3600)
        return QByteArray::number(seconds / 60) + " min " + QByteArray::number(seconds % 60) + " s";
    return QByteArray::number(seconds / 3600) + " h " + QByteArray::number(seconds % 3600 / 60) +
           " min";
}

} // namespace

ReplayProgress::ReplayProgress(qint64 totalEvents, bool inPlace)
    : m_total(totalEvents)
    , m_inPlace(inPlace)
{
    const qint64 environment = waitsFromEnvironment();
    m_intervalMs = environment >= 0 ? environment : shownEveryMs;
    m_nextMs = environment >= 0 ? environment : firstShownMs;
    m_clock.start();
}

ReplayProgress::~ReplayProgress() { finish(); }

void ReplayProgress::finish()
{
    if (m_inPlace)
        console().clearProgress();
}

void ReplayProgress::eventEnds()
{
    ++m_done;
    const qint64 elapsed = m_clock.elapsed();
    if (elapsed < m_nextMs)
        return;
    // Counted from now rather than from the missed due time, so one slow event brings one line and
    // no burst after it.
    m_nextMs = elapsed + m_intervalMs;
    show();
}

void ReplayProgress::show()
{
    // At least one millisecond, so that the rate never divides by zero.
    const double seconds = std::max(m_clock.elapsed(), qint64(1)) / 1000.0;
    const double perSecond = m_done / seconds;
    QByteArray line = "vesk-host: " + QByteArray::number(m_done);
    if (m_total > 0)
        line += " of " + QByteArray::number(m_total) + " events (" +
                QByteArray::number(m_done * 100 / m_total) + " %)";
    else
        line += " events";
    line += ", " + QByteArray::number(qint64(std::llround(perSecond))) + " events/s";
    // The average rate so far is carried forward: 300 of 1200 events in 3 s make 100 events/s and
    // about 9 s left.
    if (m_total > 0 && perSecond > 0)
        line += ", about " + duration(std::llround((m_total - m_done) / perSecond)) + " left";
    console().showProgress(line, m_inPlace);
}
