// Progress of a long replay on standard error: events done, events per second and, when
// the number of events is known, the time left. Shown first after a few seconds, then
// about once a second; on a terminal one line rewritten in place and cleared at the end,
// elsewhere (when asked for) a line each time. The environment variable
// VESK_HOST_PROGRESS_MS sets both waits in milliseconds (0: at every event), for tests.
#pragma once

#include "host/session/host_session.h"

#include <QElapsedTimer>

class ReplayProgress : public SessionObserver {
public:
    // `totalEvents`: the events to come, 0 when not known (standard input).
    // `inPlace`: standard error is a terminal.
    ReplayProgress(qint64 totalEvents, bool inPlace);
    ~ReplayProgress() override;

    // Clears the line shown, once the replay is done.
    void finish();

    void eventBegins(const RoomEvent &) override {}
    void eventEnds() override;

private:
    void show();

    qint64 m_total;
    qint64 m_done = 0;
    bool m_inPlace;
    qint64 m_intervalMs;
    qint64 m_nextMs;
    QElapsedTimer m_clock;
};
