// The live rooms for the plug-in: one connection to the XMPP server with the pieces that
// work on it tied together. The connection logs in (and in again after a loss), the
// roster turns the rooms' presences into the plug-in's events, messages go both ways,
// and moderation carries out the plug-in's kicks and timed bans and lifts the bans.
#pragma once

#include "host/live/account_file.h"
#include "host/live/lift_state.h"
#include "host/live/live_output.h"
#include "host/live/management_desk.h"
#include "host/live/message_retraction.h"
#include "host/live/room_messages.h"
#include "host/live/room_moderation.h"
#include "host/live/room_rejoins.h"
#include "host/live/room_roster.h"
#include "host/live/xmpp_connection.h"
#include "host/live/xmpp_names.h"
#include "host/session/kick_stanza_reader.h"
#include "host/session/room_event.h"

#include "vesk_host.h"

#include <QXmppClient.h>

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QSet>

#include <functional>
#include <memory>
#include <optional>

class QXmppMessage;
class QXmppPresence;
class QTimer;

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

    // Names the rules whose warning (or, `kick`, kick reason) a text the plug-in sends is
    // for a message from `nick`, "links" or "links or keywords"; empty for a reply or
    // another message. Without it no text is a warning.
    void setNoticeRules(NoticeRules noticeRules) { m_noticeRules = std::move(noticeRules); }

    // Reports to the management room and obeys the managers' commands, as the account
    // file asks for them (a management room, managers); nothing without.
    void enableManagement(ManagementHooks hooks);

    // Connects; emits firstConnected() or startFailed(reason).
    void start();
    // Leaves the rooms and closes the connection, waiting a little for it to go out.
    void stop();

Q_SIGNALS:
    // Logged in for the first time: the plug-in may start; the rooms are joined after.
    void firstConnected();
    void startFailed(const QString &reason);
    // `room` took the bot in or turned its join down.
    void roomAnswered(const QString &room);

private:
    void onLoggedIn(bool afterLoss);
    void onLost();
    void joinRooms();
    void joinRoom(const QString &room);
    void leaveRooms();
    void onPresence(const QXmppPresence &presence);
    void onMessage(const QXmppMessage &message);
    void onPluginCall(const VeskProtocolCall &call);
    void sendRoomMessage(const VeskProtocolCall &call);
    // A message to the bot itself, or one in the management room: a command, perhaps.
    void onDirectMessage(const QXmppMessage &message);
    void answerCommand(const QString &text, const QString &senderJid, const QXmppMessage &reply);
    void postToManagementRoom(const QString &text);
    // Says why a stanza the plug-in sent is none that the bridge carries out.
    void refuseStanza(const QString &xml, const QString &why);
    void apply(const QList<RosterChange> &changes);
    void onRoomLeft(const RosterChange &change);
    void onJoinRefused(const RosterChange &change);
    // Joins `room` again as `rejoin` says, or says that it stays without the bot.
    void rejoinLater(const QString &room, const QString &condition,
                     const RoomRejoins::Rejoin &rejoin, const QString &note);
    void cancelRejoins();
    void deliver(RoomEvent event);

    XmppAccount m_account;
    LiveOutput &m_output;
    PluginNames m_names;
    VeskSimProtocol m_protocol;
    // The plug-in's account as the output shows it: under the bot's nick.
    std::unique_ptr<VeskAccountConnection> m_shownAccount;
    QXmppClient m_client;
    XmppConnection m_connection;
    RoomRoster m_roster;
    RoomRejoins m_rejoins;
    QHash<QString, QTimer *> m_rejoinTimers; // room → its pending rejoin; owned by this
    QElapsedTimer m_clock;                   // the rejoins' steady time
    QSet<QString> m_joinable;                // the account's rooms, looked up by every message
    RoomModeration m_moderation;
    MessageRetraction m_retraction;
    KickStanzaReader m_kickReader;
    RawMessageTap *m_rawMessages; // owned by m_client
    // Rooms the bot has asked to join whose subject, the end of their history, is to come.
    QSet<QString> m_roomsJoining;
    std::function<void(const RoomEvent &)> m_deliver;
    NoticeRules m_noticeRules;
    // The message the plug-in is handling, while it does: what it kicks or warns for.
    std::optional<StampedMessage> m_handling;
    std::unique_ptr<ManagementDesk> m_desk;
    // Posts made before the management room took the bot in, at most maxPostsWaiting.
    static constexpr int maxPostsWaiting = 50;
    QStringList m_postsWaiting;
};
