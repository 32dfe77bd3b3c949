#include "host/cli/session_outputs.h"

#include "host/io/console.h"
#include "host/io/exit_status.h"

int openSession(HostSession &session, const SessionOptions &options)
{
    const int status = session.loadPlugin(options.pluginPath);
    return status == ExitStatus::Success ? session.readSettings(options.settingsPath) : status;
}

SessionOutputs::SessionOutputs(HostSession &session, const SessionOptions &options)
    : m_session(session)
    , m_options(options)
{
    if (!options.explain && !options.summary)
        return;
    m_explainer =
        std::make_unique<EventExplainer>(session.plugin(), session.calls(), options.explain);
    session.addObserver(*m_explainer);
}

SessionOutputs::~SessionOutputs()
{
    if (m_explainer)
        m_session.removeObserver(*m_explainer);
}

void SessionOutputs::printEnd()
{
    CallOutput &calls = m_session.calls();
    if (calls.format() != CallOutput::Format::Text) {
        if (m_options.summary)
            calls.writeBlock(m_explainer->summary().json());
        return;
    }
    // Counts under output that was lost would read as a run that went through.
    if (!console().flush())
        return;
    console().note(calls.summary(m_session.eventsHandled()));
    if (m_options.summary)
        console().report(QString::fromUtf8(m_explainer->summary().text()).chopped(1));
}
