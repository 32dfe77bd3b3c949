// Replaying transcript events through a loaded plug-in: the host's protocols with their
// accounts, the start-up rules and the signals each event fires. Every protocol call the
// plug-in makes goes to the CallOutput as it happens.
#pragma once

#include "host/session/call_output.h"
#include "host/replay/transcript.h"

#include "vesk_host.h"

#include <QHash>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class Replay {
public:
    Replay(VeskPlugin &plugin, CallOutput &output);
    ~Replay();
    Replay(const Replay &) = delete;
    Replay &operator=(const Replay &) = delete;

    // Called right before each start-up of the plug-in, which empties its log.
    void setStartListener(std::function<void()> listener) { m_startListener = std::move(listener); }

    void replay(const TranscriptEvent &event);
    // After the last event: unloads the plug-in if it was started and not unloaded since.
    void finish();

    qint64 eventsReplayed() const { return m_eventsReplayed; }

private:
    void startPlugin();
    void registerProtocol(const QString &id, const QString &uid);
    VeskSimProtocol *protocol(const QString &id) const;
    VeskArg argument(const SignalArgument &argument) const;
    void fire(const QString &sourceId, const char *signal, QList<VeskArg> args);

    VeskPlugin &m_plugin;
    CallOutput &m_output;
    std::vector<std::unique_ptr<VeskSimProtocol>> m_protocols; // in registration order
    QHash<QString, VeskSimProtocol *> m_protocolsById;
    std::function<void()> m_startListener;
    bool m_started = false;
    bool m_running = false;
    qint64 m_eventsReplayed = 0;
};
