// Follows a run event by event for `--explain` and `--summary`: collects the calls the
// plug-in makes and what its log gains during each event, explains the event against
// the notice texts in force when the calls were made, prints the explanation (when
// asked) in order with the output, and feeds the summary.
//
// It observes a host session; between an event's beginning and its end the session's
// call output hands every call to the explainer.
#pragma once

#include "host/explain/explanation.h"
#include "host/explain/log_tail.h"
#include "host/explain/notice_rules.h"
#include "host/explain/run_summary.h"
#include "host/session/call_output.h"
#include "host/session/host_session.h"

#include "vesk_host.h"

#include <QList>
#include <QString>

#include <functional>

class EventExplainer : public SessionObserver {
public:
    // With `explain` false the calls are printed by `output` as usual and only the
    // summary is kept. `logPath`: the plug-in's log, krx_log.txt in the current folder;
    // `logRotation`: whether the operator may rotate it while the plug-in runs.
    EventExplainer(VeskPlugin &plugin, CallOutput &output, bool explain,
                   const QString &logPath = QStringLiteral("krx_log.txt"),
                   LogTail::Rotation logRotation = LogTail::Rotation::Problem);
    ~EventExplainer() override;
    EventExplainer(const EventExplainer &) = delete;
    EventExplainer &operator=(const EventExplainer &) = delete;

    void pluginStarting() override;
    void eventBegins(const RoomEvent &event) override;
    void eventEnds() override;

    // Prints nothing from now on, neither the calls nor the explanations: for output that
    // shows only some events, made by the listener below.
    void silence();
    // Hands every event's explanation to `listener` as well, once it is complete; with
    // its log lines only when `withLogLines` or the explanations are printed, for the log
    // is split into lines only for what shows them.
    void setExplanationListener(std::function<void(const EventExplanation &)> listener,
                                bool withLogLines = false)
    {
        m_listener = std::move(listener);
        m_listenerNeedsLog = withLogLines;
    }

    const RunSummary &summary() const { return m_summary; }
    // Empty while the explanations and the summary rest on this run's whole log;
    // otherwise why not, the first reason found.
    QString logProblem() const;

private:
    void collect(const PrintedCall &call);

    VeskPlugin &m_plugin;
    CallOutput &m_output;
    bool m_explain;
    LogTail m_log;
    // Whether the plug-in is running with its log open: from a start-up until it quits
    // or is unloaded, every room message adds lines to it.
    bool m_logging = false;
    QString m_missingLines;
    EventDescription m_event;
    NoticeTexts m_texts;
    QList<PrintedCall> m_calls;
    RunSummary m_summary;
    std::function<void(const EventExplanation &)> m_listener;
    bool m_listenerNeedsLog = false;
};

// Without explaining anything: follows the plug-in's start-ups to tell whether its log is
// this run's, for a warning when it is not.
class LogWatch : public SessionObserver {
public:
    explicit LogWatch(const QString &logPath = QStringLiteral("krx_log.txt"));

    void pluginStarting() override;
    void eventBegins(const RoomEvent &) override {}
    void eventEnds() override;

    QString logProblem() const { return m_log.problem(); }

private:
    LogTail m_log;
    bool m_started = false;
};

// A room event in the explanation's terms.
EventDescription describeEvent(const RoomEvent &event);
