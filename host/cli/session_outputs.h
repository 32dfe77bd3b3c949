// What `run` and `connect` both make of a host session: the options they share, and
// beside the calls that the session prints, the explanation under each event and the
// summary at the end, and a watch on the plug-in's log they are made from.
#pragma once

#include "host/explain/event_explainer.h"
#include "host/session/host_session.h"

#include <QPair>
#include <QString>

#include <functional>
#include <memory>

struct SessionOptions {
    QString pluginPath;
    QString settingsPath; // empty: every field keeps its initial value
    CallOutput::Format format = CallOutput::Format::Text;
    bool explain = false; // under each event its log lines and its calls with their rules
    bool summary = false; // at the end, the tables per rule and per nick
    bool report = false;  // the explanations followed for a report, though not printed
};

// Loads the plug-in and reads the settings file that `options` name into `session`: the
// exit status, Success or, after reporting why, PluginRefused or BadInput.
int openSession(HostSession &session, const SessionOptions &options);

class SessionOutputs : public SessionObserver {
public:
    // Follows `session` from now until it goes, which must be before the session.
    // `logRotation`: whether the operator may rotate the plug-in's log meanwhile.
    SessionOutputs(HostSession &session, const SessionOptions &options,
                   LogTail::Rotation logRotation = LogTail::Rotation::Problem);
    ~SessionOutputs() override;
    SessionOutputs(const SessionOutputs &) = delete;
    SessionOutputs &operator=(const SessionOutputs &) = delete;

    bool explaining() const { return m_explainer != nullptr; }
    // The explainer when the options ask for explanations, a summary or a report.
    EventExplainer *explainer() const { return m_explainer.get(); }
    // Once the session did its work: in text, the line of counts on standard error and
    // after it the tables when asked; in JSON Lines, the summary object when asked. The
    // exit status: Success, or OutputFailed when the explanation or the summary could
    // not be made from this run's whole log. `done` names what befell the events, as the
    // line of counts says it ("replayed", or "handled" in live rooms).
    int printEnd(QLatin1String done = QLatin1String("replayed"));
    // Live rooms that retract messages: the summary also tells how many were retracted
    // and how many retractions the rooms refused, as `counts` gives them at the end,
    // when there was any.
    void setRetractionCounts(std::function<QPair<int, int>()> counts)
    {
        m_retractionCounts = std::move(counts);
    }

    // Says once, as soon as it shows, that the plug-in's log is not this run's whole log:
    // a warning, or an error when an explanation or a summary is made from it.
    void eventBegins(const RoomEvent &) override {}
    void eventEnds() override;

private:
    QString logProblem() const;

    HostSession &m_session;
    SessionOptions m_options;
    std::unique_ptr<EventExplainer> m_explainer;
    std::unique_ptr<LogWatch> m_logWatch;
    bool m_logProblemReported = false;
    std::function<QPair<int, int>()> m_retractionCounts;
};
