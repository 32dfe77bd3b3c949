// The live rooms for the plug-in: logs in to the XMPP server, joins the rooms, turns the
// rooms' presences and messages into the plug-in's signals, and carries out what the
// plug-in sends (room messages, kicks, timed bans and their lifts). Reconnects by itself
// with back-off when the connection is lost.
#pragma once

#include "host/live/account_file.h"
#include "host/live/lift_state.h"
#include "host/live/live_output.h"
#include "host/session/kick_stanza_reader.h"
#include "host/session/room_event.h"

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

    // Every event of the rooms goes to `deliver` as it arrives, to be handed to the
    // plug-in there.
    void setEventSink(std::function<void(const RoomEvent &)> deliver)
    {
        m_deliver = std::move(deliver);
    }

    // Connects; emits firstConnected() or startFailed(reason).
    void start();
    // Leaves the rooms and closes the connection, waiting a little for it to go out.
    void stop();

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

    void deliverMember(RoomEvent::Type type, const QString &room, const QString &nick, int status,
                       const QString &memberId = QString());
    void deliver(RoomEvent event);
    void note(const QString &message) const;

    XmppAccount m_account;
    LiftState &m_lifts;
    LiveOutput &m_output;
    VeskSimProtocol m_protocol;
    QXmppClient m_client;
    std::function<void(const RoomEvent &)> m_deliver;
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
};
