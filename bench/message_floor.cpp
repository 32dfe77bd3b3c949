/*
 * Runs the least work a guarded message needs, as a baseline to time. The constructor builds one
 * matcher and opens the log; handle() reuses both, with a copy buffer, for each message, and
 * timeFloor() drives it. Failing to open, write or truncate the log aborts the process, so no time
 * is reported for incomplete work.
 */
#include "bench/message_floor.h"

#include "guard/font_size_rule.h"
#include "guard/keyword_rule.h"
#include "guard/link_rules.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include <fcntl.h>
#include <unistd.h>

namespace {

// The views own no text: the caller's strings must stay alive and unchanged while the result is in
// use.
std::vector<QStringView> floorNeedles(const QString &systemMarkerText,
                                      const QStringList &linkMarkers, const QStringList &words)
{
    std::vector<QStringView> needles;
    needles.push_back(systemMarkerText);
    for (const QString &marker : linkMarkers)
        needles.push_back(marker);
    for (const QString &word : words)
        needles.push_back(word);
    return needles;
}

QStringList linkMarkerTexts()
{
    QStringList markers;
    for (const QLatin1String &marker : LinkMarkers)
        markers << QString(marker);
    return markers;
}

} // namespace

MessageFloor::MessageFloor(const QString &keywords)
    : m_keywords(keywords)
{
    // The needles must outlive the matcher's construction only: it copies what it keeps.
    static const QStringList markers = linkMarkerTexts();
    const QStringList words = SplitKeywords(keywords);
    m_matcher = CaseBlindMatcher(floorNeedles(systemMarker(), markers, words));
    // O_APPEND makes each write land at the current end, so after emptyLog() the next one starts
    // at byte 0 instead of leaving a hole up to the old offset.
    m_file = ::open("floor_log.txt", O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0644);
    if (m_file < 0) {
        std::perror("bench: floor_log.txt");
        std::abort();
    }
}

MessageFloor::~MessageFloor()
{
    if (m_file >= 0)
        ::close(m_file);
}

int MessageFloor::handle(const FloorMessage &message)
{
    const int found =
        int(m_matcher.find(message.text).size() + m_matcher.find(message.nick).size());
    for (const QString &text : message.sent) {
        m_sentBuffer.resize(size_t(text.size()));
        std::copy(text.utf16(), text.utf16() + text.size(), m_sentBuffer.begin());
    }
    // A short write counts as a failure too.
    if (::write(m_file, message.logBytes.constData(), size_t(message.logBytes.size())) !=
        message.logBytes.size()) {
        std::perror("bench: floor_log.txt");
        std::abort();
    }
    return found;
}

void MessageFloor::emptyLog()
{
    if (::ftruncate(m_file, 0) != 0) {
        std::perror("bench: floor_log.txt");
        std::abort();
    }
}

void timeFloor(benchmark::State &state, MessageFloor &floor, const FloorMessage &message)
{
    qint64 handled = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(floor.handle(message));
        // True when the low 14 bits are zero, at messages 16384, 32768 and so on, which keeps the
        // clock's pauses rare.
        if ((++handled & 0x3fff) == 0) {
            state.PauseTiming();
            floor.emptyLog();
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(state.iterations());
}
