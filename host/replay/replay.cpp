/*
 * Turns transcript events into what the plug-in meets in a host: signals fired through VeskHost,
 * settings applied, start-up and unloading. replay() takes the events one by one in transcript
 * order, and finish() closes the run. The plug-in's protocol calls come back through the observer
 * that registerProtocol() sets on each protocol, and go to the output. Two flags steer this:
 * m_started stays true from the first start on, while m_running follows each start and unload.
 */
#include "host/replay/replay.h"

namespace {

// Start is left out because it starts the plug-in itself and would otherwise do so twice. Protocol
// and Settings are left out so that both can come before the first start and be in place when
// initPlugin() runs.
bool needsRunningPlugin(TranscriptEvent::Type type)
{
    switch (type) {
    case TranscriptEvent::Type::Message:
    case TranscriptEvent::Type::Join:
    case TranscriptEvent::Type::Status:
    case TranscriptEvent::Type::Quit:
    case TranscriptEvent::Type::Unload:
    case TranscriptEvent::Type::Signal:
        return true;
    case TranscriptEvent::Type::Protocol:
    case TranscriptEvent::Type::Start:
    case TranscriptEvent::Type::Settings:
        break;
    }
    return false;
}

} // namespace

Replay::Replay(VeskPlugin &plugin, CallOutput &output)
    : m_plugin(plugin)
    , m_output(output)
{}

// Each protocol leaves the host's list as it is destroyed.
Replay::~Replay() = default;

void Replay::replay(const TranscriptEvent &event)
{
    // Set before the implied start below, as the plug-in may already make calls while it starts.
    m_output.setLine(event.line);
    ++m_eventsReplayed;
    // Only the first start is implied. Message, Unload, Message starts the plug-in once: the last
    // message is fired without a new start, which takes a Start event.
    if (!m_started && needsRunningPlugin(event.type))
        startPlugin();

    switch (event.type) {
    case TranscriptEvent::Type::Protocol:
        registerProtocol(event.protocol, event.uid);
        break;
    case TranscriptEvent::Type::Start:
        startPlugin();
        break;
    case TranscriptEvent::Type::Message: {
        VeskSimProtocol *via = protocol(event.protocol);
        fire(via->getPluginId(), "conference_message_received",
             {VeskArg(via->account()), VeskArg(event.room), VeskArg(event.nick),
              VeskArg(event.text), VeskArg(event.time), VeskArg(event.formats)});
        break;
    }
    case TranscriptEvent::Type::Join: {
        VeskSimProtocol *via = protocol(event.protocol);
        fire(via->getPluginId(), "conference_buddy_joined",
             {VeskArg(via->account()), VeskArg(event.room), VeskArg(event.nick),
              VeskArg(event.status), VeskArg(event.memberId)});
        break;
    }
    case TranscriptEvent::Type::Status: {
        VeskSimProtocol *via = protocol(event.protocol);
        fire(via->getPluginId(), "conference_buddy_changed",
             {VeskArg(via->account()), VeskArg(event.room), VeskArg(event.nick),
              VeskArg(event.status)});
        break;
    }
    case TranscriptEvent::Type::Settings:
        applySettingValues(m_plugin, event.settings);
        break;
    case TranscriptEvent::Type::Quit:
        fire(QString::fromLatin1(VeskHost::coreSourceId), "app_quitting", {});
        break;
    case TranscriptEvent::Type::Unload:
        m_plugin.unloadPlugin();
        // Keeps finish() from unloading a second time; m_started stays true.
        m_running = false;
        break;
    case TranscriptEvent::Type::Signal: {
        QList<VeskArg> args;
        for (const SignalArgument &given : event.arguments)
            args.append(argument(given));
        VeskHost::fire(event.source, event.signal, args);
        break;
    }
    }
}

void Replay::finish()
{
    if (m_running)
        m_plugin.unloadPlugin();
    m_running = false;
}

void Replay::startPlugin()
{
    // Must come before m_started is set, or registerProtocol() would fire protocol_loaded at a
    // plug-in not yet initialised.
    if (!m_started && m_protocols.empty())
        registerProtocol(QStringLiteral("sim"), QStringLiteral("me"));
    m_started = true;
    m_running = true;
    if (m_startListener)
        m_startListener();
    m_plugin.initPlugin();
}

// A known id reuses its protocol and ignores the new uid, but is still announced again once the
// plug-in has started.
void Replay::registerProtocol(const QString &id, const QString &uid)
{
    VeskSimProtocol *announced = m_protocolsById.value(id);
    if (announced == nullptr) {
        // Raw pointers to the protocol are handed out below; holding it by unique_ptr keeps its
        // address valid while the vector grows.
        m_protocols.push_back(std::make_unique<VeskSimProtocol>(id, uid));
        announced = m_protocols.back().get();
        announced->setObserver(
            [this, id](const VeskProtocolCall &call) { m_output.write(id, call); });
        m_protocolsById.insert(id, announced);
        VeskHost::registerProtocol(announced);
    }
    // Before the first start a protocol is simply there when the plug-in starts.
    if (m_started)
        fire(QString::fromLatin1(VeskHost::coreSourceId), "protocol_loaded",
             {VeskArg(), VeskArg(static_cast<VeskPlugin *>(announced))});
}

// The protocol named, or the first one registered for an empty id. The reader has
// made sure that a named protocol is registered by then.
VeskSimProtocol *Replay::protocol(const QString &id) const
{
    if (id.isEmpty() && !m_protocols.empty())
        return m_protocols.front().get();
    return m_protocolsById.value(id);
}

VeskArg Replay::argument(const SignalArgument &argument) const
{
    switch (argument.kind) {
    case SignalArgument::Kind::Empty:
        // An empty argument still takes its place in the list, so those after it keep their
        // positions.
        break;
    case SignalArgument::Kind::Text:
        return VeskArg(argument.text);
    case SignalArgument::Kind::Integer:
        return VeskArg(argument.integer);
    case SignalArgument::Kind::Account:
        return VeskArg(protocol(argument.text)->account());
    case SignalArgument::Kind::Plugin:
        return VeskArg(static_cast<VeskPlugin *>(protocol(argument.text)));
    case SignalArgument::Kind::Formats:
        return VeskArg(argument.formats);
    }
    return VeskArg();
}

void Replay::fire(const QString &sourceId, const char *signal, QList<VeskArg> args)
{
    VeskHost::fire(sourceId, QLatin1String(signal), args);
}
