// What `run` and `connect` both make of a host session: the options they share, and
// beside the calls that the session prints, the explanation under each event and the
// summary at the end.
#pragma once

#include "host/explain/event_explainer.h"
#include "host/session/host_session.h"

#include <QString>

#include <memory>

struct SessionOptions {
    QString pluginPath;
    QString settingsPath; // empty: every field keeps its initial value
    CallOutput::Format format = CallOutput::Format::Text;
    bool explain = false; // under each event its log lines and its calls with their rules
    bool summary = false; // at the end, the tables per rule and per nick
};

// Loads the plug-in and reads the settings file that `options` name into `session`: the
// exit status, Success or, after reporting why, PluginRefused or BadInput.
int openSession(HostSession &session, const SessionOptions &options);

class SessionOutputs {
public:
    // Follows `session` from now until it goes, which must be before the session.
    SessionOutputs(HostSession &session, const SessionOptions &options);
    ~SessionOutputs();
    SessionOutputs(const SessionOutputs &) = delete;
    SessionOutputs &operator=(const SessionOutputs &) = delete;

    bool explaining() const { return m_explainer != nullptr; }
    // Once the session did its work: in text, the line of counts on standard error and
    // after it the tables when asked; in JSON Lines, the summary object when asked.
    void printEnd();

private:
    HostSession &m_session;
    SessionOptions m_options;
    std::unique_ptr<EventExplainer> m_explainer;
};
