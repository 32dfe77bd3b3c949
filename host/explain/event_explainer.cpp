#include "host/explain/event_explainer.h"

#include "services/log_lines.h"

namespace {

// Whether any line of `logged` may be a kick that the plug-in could not send: each such
// line ends with the plug-in's refusal, so a log without it holds none.
bool mayHoldUnsentKick(const QByteArray &logged)
{
    return logged.contains(LogLine::kickStanzaRefused);
}

bool holdsUnsentKick(const QList<QByteArray> &log)
{
    KickStanza kick;
    for (const QByteArray &entry : log) {
        if (readUnsentKick(entry, &kick))
            return true;
    }
    return false;
}

} // namespace

EventExplainer::EventExplainer(VeskPlugin &plugin, CallOutput &output, bool explain,
                               const QString &logPath, LogTail::Rotation logRotation)
    : m_plugin(plugin)
    , m_output(output)
    , m_explain(explain)
    , m_log(logPath, logRotation)
{
    m_output.setCallListener([this](const PrintedCall &call) { collect(call); }, !explain);
}

void EventExplainer::collect(const PrintedCall &call)
{
    // Read when the first call is made: the settings in force for it, and no reading at
    // all for the many events that send nothing.
    if (m_calls.isEmpty())
        m_texts = NoticeTexts::ofSettings(m_plugin);
    m_calls.append(call);
}

void EventExplainer::silence()
{
    m_explain = false;
    m_output.setCallListener([this](const PrintedCall &call) { collect(call); }, false);
}

EventExplainer::~EventExplainer() { m_output.setCallListener({}, true); }

void EventExplainer::pluginStarting()
{
    m_log.restart();
    m_logging = true;
}

QString EventExplainer::logProblem() const
{
    return m_log.problem().isEmpty() ? m_missingLines : m_log.problem();
}

void EventExplainer::eventBegins(const RoomEvent &event)
{
    m_event = describeEvent(event);
    m_log.beforeEvent();
}

void EventExplainer::eventEnds()
{
    const QByteArray logged = m_log.takeNew();
    // A message fired by hand as a signal may come from a source the plug-in does not
    // listen to; a message event always reaches it. What it logged may have gone with a
    // log emptied in place as it ran.
    if (m_logging && logged.isEmpty() && m_event.type == RoomEvent::Type::Message &&
        !m_log.emptiedDuringEvent() && m_missingLines.isEmpty())
        m_missingLines = QStringLiteral("gained no line for the message of ") + eventPlace(m_event);
    // Quitting closes the log, however the host said so.
    if (m_event.type == RoomEvent::Type::Quit || m_event.type == RoomEvent::Type::Unload ||
        (m_event.type == RoomEvent::Type::Signal &&
         m_event.signal == QLatin1String("app_quitting")))
        m_logging = false;
    const bool showsLog = m_explain || m_listenerNeedsLog;
    const bool unsentKickPossible = mayHoldUnsentKick(logged);
    const QList<QByteArray> log =
        showsLog || unsentKickPossible ? splitLogEntries(logged) : QList<QByteArray>();
    // A kick the plug-in could not send is named by the settings too, though no call
    // read them for it.
    if (m_calls.isEmpty() && unsentKickPossible && holdsUnsentKick(log))
        m_texts = NoticeTexts::ofSettings(m_plugin);
    EventExplanation explanation = explainEvent(m_event, log, m_calls, m_texts);
    m_calls.clear();
    m_summary.add(explanation, logged);
    if (!showsLog)
        explanation.log.clear();
    if (m_listener)
        m_listener(explanation);
    if (!m_explain)
        return;
    // The host's steps after the last event are shown only when they did something.
    if (m_event.type == RoomEvent::Type::End && explanation.log.isEmpty() &&
        explanation.actions.isEmpty())
        return;
    m_output.writeBlock(m_output.format() == CallOutput::Format::Text
                            ? explanationText(explanation)
                            : explanationJson(explanation));
}

LogWatch::LogWatch(const QString &logPath)
    : m_log(logPath)
{}

void LogWatch::pluginStarting()
{
    m_log.restart();
    m_started = true;
}

void LogWatch::eventEnds()
{
    // Once, right after the start-up: a look at the file, not a read.
    if (m_started)
        m_log.check();
    m_started = false;
}

EventDescription describeEvent(const RoomEvent &event)
{
    EventDescription described;
    described.type = event.type;
    described.line = event.line;
    described.time = event.arrivedAt;
    described.counted = !event.hostStep;
    described.room = event.room;
    described.nick = event.shownNick.isEmpty() ? event.nick : event.shownNick;
    switch (event.type) {
    case RoomEvent::Type::Protocol:
        described.protocol = event.protocol;
        described.uid = event.uid;
        break;
    case RoomEvent::Type::Message:
        described.text = event.text;
        break;
    case RoomEvent::Type::Join:
    case RoomEvent::Type::Status:
        described.status = event.status;
        break;
    case RoomEvent::Type::Settings:
        for (const SettingValue &value : event.settings)
            described.settingKeys << value.key;
        break;
    case RoomEvent::Type::Signal: {
        described.source = event.source;
        described.signal = event.signal;
        // A room message fired by hand: its sender and text name the rules' notices.
        const auto text = [&event](int index) {
            return index < event.arguments.size() &&
                           event.arguments.at(index).kind == SignalArgument::Kind::Text
                       ? event.arguments.at(index).text
                       : QString();
        };
        if (event.signal == QLatin1String("conference_message_received")) {
            described.room = text(1);
            described.nick = text(2);
            described.text = text(3);
        }
        break;
    }
    case RoomEvent::Type::End: // the host's steps and the events that carry nothing more
    case RoomEvent::Type::Start:
    case RoomEvent::Type::Quit:
    case RoomEvent::Type::Unload:
        break;
    }
    return described;
}
