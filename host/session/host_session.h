// One session of the plug-in in vesk-host, whatever the events come from: it loads the
// plug-in library, holds the settings read for it, turns each room event into the
// plug-in's signals and hands every call the plug-in makes to the call output. A source
// of events (a transcript, the live bridge) gives it events one at a time; sinks of what
// happened (an explanation, a summary, a recording) follow each event as observers.
//
// The plug-in starts at a "start" event, or right before the first event that needs it
// running. Protocols come from "protocol" events, which the session owns and whose calls
// it prints, or are attached by their source (the live bridge), which owns them and
// carries out their calls; an attached protocol is announced as loaded whenever the
// plug-in starts, as the messenger announces an account that comes online.
#pragma once

#include "host/session/call_output.h"
#include "host/session/plugin_library.h"
#include "host/session/room_event.h"
#include "host/session/settings_file.h"

#include "vesk_host.h"

#include <QHash>
#include <QList>
#include <QString>

#include <memory>
#include <vector>

// Follows the session event by event.
class SessionObserver {
public:
    virtual ~SessionObserver() = default;
    // Right before each start-up of the plug-in, which empties its log.
    virtual void pluginStarting() {}
    // Before the session does anything for `event`, and once all of it is done.
    virtual void eventBegins(const RoomEvent &event) = 0;
    virtual void eventEnds() = 0;
};

class HostSession {
public:
    HostSession(CallOutput::Format format, Console &console);
    // Unloads the plug-in library, after its observers have gone.
    ~HostSession();
    HostSession(const HostSession &) = delete;
    HostSession &operator=(const HostSession &) = delete;

    // Each returns the exit status: Success, or after reporting on the console why not,
    // PluginRefused or BadInput.
    int loadPlugin(const QString &path);
    // Reads and checks a settings file (empty path: none) for the plug-in loaded.
    int readSettings(const QString &path);
    // Stores the settings read in the plug-in's settings.
    void applySettings() { applySettingValues(plugin(), m_settings); }

    VeskPlugin &plugin() const { return *m_library.plugin(); }
    const QList<VeskField> &settingsFields() const { return m_fields; }
    CallOutput &calls() { return m_calls; }

    // Observers follow every event from now on, in the order they were added; each must
    // be removed before it goes.
    void addObserver(SessionObserver &observer) { m_observers.append(&observer); }
    void removeObserver(SessionObserver &observer) { m_observers.removeAll(&observer); }

    void attachProtocol(VeskSimProtocol &protocol);
    void detachProtocol(VeskSimProtocol &protocol);

    void handle(const RoomEvent &event);
    // What a host does at the end, as the step `end`: after a transcript, unloads the
    // plug-in if it was started and not unloaded since; a live bot also tells it first
    // that the messenger is quitting.
    enum class Ending { Unload, QuitThenUnload };
    void finish(Ending ending, const QString &arrivedAt = QString());

    // The events handled, host steps apart.
    qint64 eventsHandled() const { return m_eventsHandled; }

private:
    void act(const RoomEvent &event);
    void startPlugin();
    void registerProtocol(const QString &id, const QString &uid);
    VeskSimProtocol *protocol(const QString &id) const;
    VeskArg argument(const SignalArgument &argument) const;
    void announce(VeskSimProtocol &protocol);

    PluginLibrary m_library;
    QList<VeskField> m_fields;
    QList<SettingValue> m_settings;
    CallOutput m_calls;
    QList<SessionObserver *> m_observers;
    std::vector<std::unique_ptr<VeskSimProtocol>> m_ownProtocols;
    QList<VeskSimProtocol *> m_attached;  // owned by their source
    QList<VeskSimProtocol *> m_protocols; // in registration order, attached ones too
    QHash<QString, VeskSimProtocol *> m_protocolsById;
    bool m_started = false;
    bool m_running = false;
    qint64 m_eventsHandled = 0;
};
