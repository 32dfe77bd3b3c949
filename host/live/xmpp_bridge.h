// The live rooms for the plug-in: logs in to the XMPP server, joins the rooms, turns the
// rooms' presences and messages into the plug-in's signals, and carries out what the
// plug-in sends (room messages, kicks, timed bans and their lifts). Reconnects by itself
// with back-off when the connection is lost.
#pragma once

#include "host/session/event_description.h"
#include "host/session/kick_stanza_reader.h"
#include "host/live/account_file.h"
#include "host/live/lift_state.h"
#include "host/live/live_output.h"

#include "vesk_host.h"

#include <QXmppClient.h>
#include <QXmppMucIq.h>

#include <QHash>
#include <QObject>
#include <QSet>
#include <QTimer>

#include <functional>

class QXmppIq;
class QXmppMessage;
class QXmppPresence;

class XmppBridge : public QObject {
    Q_OBJECT

public:
    XmppBridge(const XmppAccount &account, LiftState &lifts, LiveOutput &output,
               QObject *parent = nullptr);
    ~XmppBridge() override;

    // The protocol the plug-in sees; its sends come back to this bridge.
    VeskSimProtocol &protocol() { return m_protocol; }

    // Around every event handed to the plug-in: `before` right before the plug-in gets it
    // (to read a changed settings file, to follow the event for an explanation), `after`
    // once the plug-in has handled it.
    void setEventHooks(std::function<void(const EventDescription &)> before,
                       std::function<void()> after)
    {
        m_beforeEvent = std::move(before);
        m_afterEvent = std::move(after);
    }

    // Connects; emits firstConnected() or startFailed(reason).
    void start();
    // Leaves the rooms and closes the connection, waiting a little for it to go out.
    void stop();

    int eventsDelivered() const { return m_eventsDelivered; }

Q_SIGNALS:
    // Logged in for the first time: the plug-in may start; the rooms are joined after.
    void firstConnected();
    void startFailed(const QString &reason);

private:
    struct Occupant {
        QString realJid; // bare, or empty when the room does not show it
        QXmppMucItem::Role role = QXmppMucItem::UnspecifiedRole;
        QXmppMucItem::Affiliation affiliation = QXmppMucItem::UnspecifiedAffiliation;
    };
    enum class CommandKind { Kick, Ban, Lift };
    struct Command {
        CommandKind kind = CommandKind::Kick;
        QString room;
        QString nick; // kicks and bans
        QString jid;  // bans and lifts
    };

    void connectToServer();
    void onConnected();
    void onDisconnected();
    void onError(QXmppClient::Error error);
    QString failureReason();
    void connectionFailed();
    void scheduleReconnect(const QString &reason);

    void joinRooms();
    void forgetOccupants(const QString &room);
    void onPresence(const QXmppPresence &presence);
    void onMessage(const QXmppMessage &message);
    void onIq(const QXmppIq &iq);

    void onPluginCall(const VeskProtocolCall &call);
    void sendRoomMessage(const VeskProtocolCall &call);
    void carryOutKick(const QString &room, const QString &nick, const QString &seconds,
                      const QString &reason);
    void sendAdminItem(const Command &command, const QXmppMucItem &item);

    void liftDueBans();
    void scheduleNextLift();
    bool saveLifts();

    void fire(const char *signal, QList<VeskArg> args);
    void note(const QString &message) const;

    XmppAccount m_account;
    LiftState &m_lifts;
    LiveOutput &m_output;
    VeskSimProtocol m_protocol;
    QXmppClient m_client;
    std::function<void(const EventDescription &)> m_beforeEvent;
    std::function<void()> m_afterEvent;
    KickStanzaReader m_kickReader;

    bool m_everConnected = false;
    bool m_connected = false;
    bool m_stopping = false;
    bool m_resetting = false;
    bool m_lostWhileConnected = false;
    bool m_failureHandled = false;
    QString m_sslProblem;
    QString m_lastWarning;
    QXmppClient::Error m_lastError = QXmppClient::NoError;
    int m_retryDelayMs = 500;
    QTimer m_retryTimer;
    QTimer m_liftTimer;

    QSet<QString> m_joinsPending;
    QSet<QString> m_joinedRooms;
    QHash<QString, QHash<QString, Occupant>> m_occupants; // room → nick → occupant
    QHash<QString, Command> m_commands;                   // by IQ id, until answered
    QSet<QString> m_liftsInFlight;                        // room + '\n' + jid
    int m_eventsDelivered = 0;
};
