/*
 * Drives one plug-in through room events by calling it directly or firing signals through
 * VeskHost. loadPlugin comes first; handle() then takes each event, tells the observers, and lets
 * act() carry it out, starting the plug-in if the event needs it. Two flags steer this: m_started
 * stays set from the first start on, while m_running is cleared on unload. Protocols are either
 * the session's own or attached ones owned by the caller, and both share one list and one lookup
 * by id. finish() ends the run.
 */
#include "host/session/host_session.h"

#include "host/io/console.h"
#include "host/io/exit_status.h"

namespace {

// Protocol and settings events are left out so that they can prepare the ground before the first
// start. There is no default case, so a compiler can warn when a new type is not sorted in.
bool needsRunningPlugin(RoomEvent::Type type)
{
    switch (type) {
    case RoomEvent::Type::Message:
    case RoomEvent::Type::Join:
    case RoomEvent::Type::Status:
    case RoomEvent::Type::Quit:
    case RoomEvent::Type::Unload:
    case RoomEvent::Type::Signal:
        return true;
    case RoomEvent::Type::Protocol:
    case RoomEvent::Type::Start:
    case RoomEvent::Type::Settings:
    case RoomEvent::Type::End:
        break;
    }
    return false;
}

void fire(const QString &sourceId, const char *signal, QList<VeskArg> args)
{
    VeskHost::fire(sourceId, QLatin1String(signal), args);
}

void fireCore(const char *signal, QList<VeskArg> args)
{
    fire(QString::fromLatin1(VeskHost::coreSourceId), signal, std::move(args));
}

} // namespace

HostSession::HostSession(CallOutput::Format format, Console &console)
    : m_calls(format, console)
{}

// Each protocol of the session's own leaves the host's list as it is destroyed.
HostSession::~HostSession()
{
    // Attached protocols belong to the caller and live on, so they have to be taken off the host's
    // list by hand.
    for (VeskSimProtocol *attached : qAsConst(m_attached))
        VeskHost::unregisterProtocol(attached);
    // Before the library goes, so that no protocol of the session outlives the plug-in's code.
    m_ownProtocols.clear();
    m_library.unload();
}

int HostSession::loadPlugin(const QString &path)
{
    QString error;
    if (!m_library.load(path, &error)) {
        console().note(error, Console::Priority::Error);
        return ExitStatus::PluginRefused;
    }
    // Kept for readSettings, which checks the file against these fields and so has to be called
    // after this.
    m_fields = VeskHost::settingsFields(plugin());
    return ExitStatus::Success;
}

int HostSession::readSettings(const QString &path)
{
    QString error;
    // An empty path is a success and leaves the settings as they are. The values are only read
    // here, not applied.
    if (!path.isEmpty() && !readSettingsFileAt(path, m_fields, &m_settings, &error)) {
        console().report(error, Console::Priority::Error);
        return ExitStatus::BadInput;
    }
    return ExitStatus::Success;
}

// Only the address is kept: the protocol has to stay alive until it is detached or the session is
// gone.
void HostSession::attachProtocol(VeskSimProtocol &protocol)
{
    m_attached.append(&protocol);
    m_protocols.append(&protocol);
    m_protocolsById.insert(protocol.getPluginId(), &protocol);
    VeskHost::registerProtocol(&protocol);
    // After the registration, so that a plug-in answering the signal finds the protocol on the
    // host's list. If the plug-in is not running, startPlugin announces it later.
    if (m_running)
        announce(protocol);
}

// To be called before the protocol is destroyed, as the lists hold plain pointers. The plug-in
// gets no signal from here.
void HostSession::detachProtocol(VeskSimProtocol &protocol)
{
    VeskHost::unregisterProtocol(&protocol);
    m_attached.removeAll(&protocol);
    m_protocols.removeAll(&protocol);
    m_protocolsById.remove(protocol.getPluginId());
}

void HostSession::handle(const RoomEvent &event)
{
    for (SessionObserver *observer : qAsConst(m_observers))
        observer->eventBegins(event);
    if (!event.hostStep)
        ++m_eventsHandled;
    // Set before the event acts, since calls the plug-in makes in response are printed with this
    // line.
    m_calls.setLine(event.line);
    act(event);
    for (SessionObserver *observer : qAsConst(m_observers))
        observer->eventEnds();
}

void HostSession::finish(Ending ending, const QString &arrivedAt)
{
    for (SessionObserver *observer : qAsConst(m_observers))
        observer->eventBegins(hostStep(RoomEvent::Type::End, arrivedAt));
    // The signal goes out while the plug-in is still loaded and running, so it can react before
    // unloadPlugin. After an unload event neither is done again, but the observers still see the
    // end step.
    if (ending == Ending::QuitThenUnload && m_running)
        fireCore("app_quitting", {});
    if (m_running)
        plugin().unloadPlugin();
    m_running = false;
    for (SessionObserver *observer : qAsConst(m_observers))
        observer->eventEnds();
}

void HostSession::act(const RoomEvent &event)
{
    // Tests m_started, not m_running: a message that opens a transcript starts the plug-in by
    // itself, but one after an unload does not bring it back. Only an explicit start event does
    // that.
    if (!m_started && needsRunningPlugin(event.type))
        startPlugin();

    switch (event.type) {
    case RoomEvent::Type::Protocol:
        registerProtocol(event.protocol, event.uid);
        break;
    case RoomEvent::Type::Start:
        startPlugin();
        break;
    case RoomEvent::Type::Message: {
        // Used without a null check here and in the next two cases, so a named protocol has to be
        // registered before the event arrives.
        VeskSimProtocol *via = protocol(event.protocol);
        fire(via->getPluginId(), "conference_message_received",
             {VeskArg(via->account()), VeskArg(event.room), VeskArg(event.nick),
              VeskArg(event.text), VeskArg(event.time), VeskArg(event.formats)});
        break;
    }
    case RoomEvent::Type::Join: {
        VeskSimProtocol *via = protocol(event.protocol);
        fire(via->getPluginId(), "conference_buddy_joined",
             {VeskArg(via->account()), VeskArg(event.room), VeskArg(event.nick),
              VeskArg(event.status), VeskArg(event.memberId)});
        break;
    }
    case RoomEvent::Type::Status: {
        VeskSimProtocol *via = protocol(event.protocol);
        fire(via->getPluginId(), "conference_buddy_changed",
             {VeskArg(via->account()), VeskArg(event.room), VeskArg(event.nick),
              VeskArg(event.status)});
        break;
    }
    case RoomEvent::Type::Settings:
        applySettingValues(plugin(), event.settings);
        break;
    case RoomEvent::Type::Quit:
        fireCore("app_quitting", {});
        break;
    case RoomEvent::Type::Unload:
        plugin().unloadPlugin();
        // Keeps finish() from unloading a second time.
        m_running = false;
        break;
    case RoomEvent::Type::Signal: {
        QList<VeskArg> args;
        for (const SignalArgument &given : event.arguments)
            args.append(argument(given));
        // The source goes to the host as given and is not looked up among the protocols, so a
        // signal can name any source.
        VeskHost::fire(event.source, event.signal, args);
        break;
    }
    case RoomEvent::Type::End:
        break;
    }
}

void HostSession::startPlugin()
{
    // Gives a plug-in at least one protocol to work with on its first start. This has to come
    // before m_started is set, or registerProtocol would announce it before initPlugin has run.
    if (!m_started && m_protocols.isEmpty())
        registerProtocol(QStringLiteral("sim"), QStringLiteral("me"));
    m_started = true;
    m_running = true;
    // Observers hear of the start first, so they can tell calls made inside initPlugin from later
    // ones.
    for (SessionObserver *observer : qAsConst(m_observers))
        observer->pluginStarting();
    plugin().initPlugin();
    // Only attached protocols are announced after a start; the session's own are already on the
    // host's list when initPlugin runs.
    for (VeskSimProtocol *attached : qAsConst(m_attached))
        announce(*attached);
}

void HostSession::registerProtocol(const QString &id, const QString &uid)
{
    // An id already known is reused and the new uid ignored: a second event for "sim" with another
    // uid only announces the first protocol again.
    VeskSimProtocol *announced = m_protocolsById.value(id);
    if (announced == nullptr) {
        m_ownProtocols.push_back(std::make_unique<VeskSimProtocol>(id, uid));
        announced = m_ownProtocols.back().get();
        // The id is captured by value because the parameter is a reference that ends with this
        // call, while the observer lives as long as the protocol.
        announced->setObserver(
            [this, id](const VeskProtocolCall &call) { m_calls.write(id, call); });
        m_protocols.append(announced);
        m_protocolsById.insert(id, announced);
        VeskHost::registerProtocol(announced);
    }
    // Before the first start a protocol is simply there when the plug-in starts.
    if (m_started)
        announce(*announced);
}

void HostSession::announce(VeskSimProtocol &protocol)
{
    // The cast passes the protocol as a VeskPlugin pointer, the same type argument() uses for a
    // plug-in.
    fireCore("protocol_loaded", {VeskArg(), VeskArg(static_cast<VeskPlugin *>(&protocol))});
}

// The protocol named, or the first one registered for an empty id. The sources make sure
// that a named protocol is registered by then.
VeskSimProtocol *HostSession::protocol(const QString &id) const
{
    if (id.isEmpty() && !m_protocols.isEmpty())
        return m_protocols.front();
    // Gives null for an unknown id, and for an empty one while there are no protocols.
    return m_protocolsById.value(id);
}

VeskArg HostSession::argument(const SignalArgument &argument) const
{
    switch (argument.kind) {
    case SignalArgument::Kind::Empty:
        // Leaves the switch for the empty argument at the end, which keeps its place in the list
        // so that later arguments do not shift.
        break;
    case SignalArgument::Kind::Text:
        return VeskArg(argument.text);
    case SignalArgument::Kind::Integer:
        return VeskArg(argument.integer);
    case SignalArgument::Kind::Account:
        // Needs a registered protocol, as its account is read at once; the plug-in case below only
        // passes the pointer on.
        return VeskArg(protocol(argument.text)->account());
    case SignalArgument::Kind::Plugin:
        return VeskArg(static_cast<VeskPlugin *>(protocol(argument.text)));
    case SignalArgument::Kind::Formats:
        return VeskArg(argument.formats);
    }
    return VeskArg();
}
