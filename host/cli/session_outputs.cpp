/*
 * Opens a session, then attaches either an EventExplainer or, when no explanation, summary or
 * report is asked for, a LogWatch that merely checks the log. SessionOutputs observes the session
 * itself as well: after an event it asks whichever of the two exists for a log problem and reports
 * the first one. printEnd() derives the exit status from that flag, so it belongs after the last
 * event.
 */
#include "host/cli/session_outputs.h"

#include "host/io/console.h"
#include "host/io/exit_status.h"

int openSession(HostSession &session, const SessionOptions &options)
{
    // The settings file is left unread when the plug-in does not load, and the plug-in's status is
    // returned.
    const int status = session.loadPlugin(options.pluginPath);
    return status == ExitStatus::Success ? session.readSettings(options.settingsPath) : status;
}

namespace {

const char logName[] = "krx_log.txt";

} // namespace

SessionOutputs::SessionOutputs(HostSession &session, const SessionOptions &options,
                               LogTail::Rotation logRotation)
    : m_session(session)
    , m_options(options)
{
    if (options.explain || options.summary || options.report) {
        m_explainer =
            std::make_unique<EventExplainer>(session.plugin(), session.calls(), options.explain,
                                             QString::fromLatin1(logName), logRotation);
        session.addObserver(*m_explainer);
    } else {
        m_logWatch = std::make_unique<LogWatch>(QString::fromLatin1(logName));
        session.addObserver(*m_logWatch);
    }
    // Added last, so that where observers are told in this order, eventEnds() finds a problem that
    // the same event brought to light.
    session.addObserver(*this);
}

SessionOutputs::~SessionOutputs()
{
    m_session.removeObserver(*this);
    if (m_explainer)
        m_session.removeObserver(*m_explainer);
    if (m_logWatch)
        m_session.removeObserver(*m_logWatch);
}

QString SessionOutputs::logProblem() const
{
    // The constructor sets exactly one of the two, so the watch exists whenever the explainer does
    // not.
    return m_explainer ? m_explainer->logProblem() : m_logWatch->logProblem();
}

void SessionOutputs::eventEnds()
{
    if (m_logProblemReported || logProblem().isEmpty())
        return;
    m_logProblemReported = true;
    const QString log = QStringLiteral("the plug-in's log ") + QLatin1String(logName) +
                        QLatin1Char(' ') + logProblem();
    if (m_explainer)
        console().note(log + QStringLiteral(": the explanation and the summary cannot show "
                                            "everything the plug-in did"),
                       Console::Priority::Error);
    else
        console().note(QStringLiteral("warning: ") + log);
}

int SessionOutputs::printEnd(QLatin1String done)
{
    // With a LogWatch a log problem was just a warning and leaves the status at Success.
    const int status =
        m_explainer && m_logProblemReported ? ExitStatus::OutputFailed : ExitStatus::Success;
    CallOutput &calls = m_session.calls();
    // Without the summary option or a counts function both numbers stay 0 and nothing is said of
    // retractions. With 3 done and 1 refused, the JSON form is
    // {"retractions":{"done":3,"refused":1}}.
    const QPair<int, int> retracted =
        m_options.summary && m_retractionCounts ? m_retractionCounts() : QPair<int, int>();
    // Only where a room was asked to retract anything.
    const bool retractions = retracted.first + retracted.second > 0;
    if (calls.format() != CallOutput::Format::Text) {
        if (m_options.summary)
            calls.writeBlock(m_explainer->summary().json());
        if (retractions)
            calls.writeBlock("{\"retractions\":{\"done\":" + QByteArray::number(retracted.first) +
                             ",\"refused\":" + QByteArray::number(retracted.second) + "}}\n");
        return status;
    }
    // Counts under output that was lost would read as a run that went through.
    if (!console().flush())
        return status;
    console().note(calls.summary(m_session.eventsHandled(), done));
    if (m_options.summary)
        console().report(QString::fromUtf8(m_explainer->summary().text()).chopped(1));
    if (retractions)
        console().note(QStringLiteral("messages retracted: %1, retractions the rooms refused: %2")
                           .arg(retracted.first)
                           .arg(retracted.second));
    return status;
}
