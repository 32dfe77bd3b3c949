#include "host/live/xmpp_bridge.h"

#include "host/io/console.h"
#include "host/io/json_text.h"
#include "host/io/one_line.h"
#include "host/live/room_messages.h"

#include <QXmppMessage.h>
#include <QXmppPresence.h>
#include <QXmppUtils.h>

#include <QDateTime>

XmppBridge::XmppBridge(const XmppAccount &account, LiftState &lifts, LiveOutput &output,
                       QObject *parent)
    : QObject(parent)
    , m_account(account)
    , m_output(output)
    , m_names(PluginNames::freshUid())
    , m_protocol(QStringLiteral("xmpp"), m_names.uid())
    , m_shownAccount(VeskHost::createAccount(&m_protocol, account.nick))
    , m_connection(m_client, account)
    , m_roster(account.rooms, account.nick)
    , m_joinable(account.rooms.cbegin(), account.rooms.cend())
    , m_moderation(m_roster, lifts, output, m_connection)
{
    m_protocol.setObserver([this](const VeskProtocolCall &call) { onPluginCall(call); });
    connect(&m_connection, &XmppConnection::loggedIn, this, &XmppBridge::onLoggedIn);
    connect(&m_connection, &XmppConnection::lost, this, &XmppBridge::onLost);
    connect(&m_connection, &XmppConnection::startFailed, this, &XmppBridge::startFailed);
    connect(&m_connection, &XmppConnection::dropped, this,
            [this](OutgoingKind kind, const QString &room, qint64 total) {
                m_output.dropped(kindName(kind), room, total);
            });
    connect(&m_client, &QXmppClient::presenceReceived, this, &XmppBridge::onPresence);
    connect(&m_client, &QXmppClient::messageReceived, this, &XmppBridge::onMessage);
    connect(&m_client, &QXmppClient::iqReceived, &m_moderation, &RoomModeration::handleAnswer);
    m_rawMessages = new RawMessageTap;
    m_client.addExtension(m_rawMessages);
}

XmppBridge::~XmppBridge()
{
    m_protocol.setObserver({});
    m_client.disconnect(this);
}

void XmppBridge::start() { m_connection.start(); }

void XmppBridge::stop()
{
    m_moderation.stop();
    m_connection.stop([this] { leaveRooms(); });
}

void XmppBridge::onLoggedIn(bool afterLoss)
{
    m_output.connection(QStringLiteral("connected"));
    if (afterLoss)
        console().note(QStringLiteral("connected to the server again; joining the rooms"));
    else
        emit firstConnected();
    joinRooms();
    m_moderation.liftDueBans();
}

void XmppBridge::onLost()
{
    apply(m_roster.forgetAll());
    m_moderation.connectionLost();
    m_output.connection(QStringLiteral("lost"));
}

void XmppBridge::joinRooms()
{
    for (const QString &room : qAsConst(m_account.rooms)) {
        QXmppPresence join;
        join.setTo(room + QLatin1Char('/') + m_account.nick);
        join.setMucSupported(true);
        if (m_connection.send(join, OutgoingKind::Presence)) {
            m_roster.joinRequested(room);
            m_roomsJoining.insert(room.toLower());
        }
    }
}

void XmppBridge::leaveRooms()
{
    for (const QString &room : qAsConst(m_account.rooms)) {
        QXmppPresence leave(QXmppPresence::Unavailable);
        leave.setTo(room + QLatin1Char('/') + m_account.nick);
        m_connection.send(leave, OutgoingKind::Presence);
    }
}

void XmppBridge::onPresence(const QXmppPresence &presence) { apply(m_roster.apply(presence)); }

void XmppBridge::apply(const QList<RosterChange> &changes)
{
    for (const RosterChange &change : changes) {
        switch (change.kind) {
        case RosterChange::Kind::Member:
            deliver(change.event);
            break;
        case RosterChange::Kind::RoomJoined:
            m_output.connection(QStringLiteral("joined"), change.room);
            break;
        case RosterChange::Kind::RoomLeft:
            // Leaving is what stopping is for.
            if (m_connection.state() != ConnectionStates::State::Stopping)
                console().note(change.note);
            break;
        case RosterChange::Kind::JoinRefused:
            console().note(change.note);
            break;
        }
    }
}

void XmppBridge::onMessage(const QXmppMessage &message)
{
    const QString room = QXmppUtils::jidToBareJid(message.from()).toLower();
    const ReceivedMessage read =
        readRoomMessage(message, m_joinable, m_account.fontSize, QDateTime::currentDateTimeUtc(),
                        m_rawMessages->partsOf(message), m_roomsJoining.contains(room));
    if (read.kind == ReceivedMessage::Kind::Subject)
        m_roomsJoining.remove(room);
    else if (read.kind == ReceivedMessage::Kind::Message)
        deliver(read.event);
    else if (read.kind == ReceivedMessage::Kind::Refusal)
        console().note(read.note);
}

void XmppBridge::onPluginCall(const VeskProtocolCall &call)
{
    VeskProtocolCall shown = call;
    shown.account = m_shownAccount.get();
    m_output.call(m_protocol.getPluginId(), shown);
    if (call.kind == VeskProtocolCall::Kind::ConferenceMessage) {
        sendRoomMessage(call);
        return;
    }
    KickStanza kick;
    QString notAKick;
    bool numeric = false;
    if (!m_kickReader.read(call.xml, &kick, &notAKick))
        return refuseStanza(call.xml, notAKick);
    if (kick.seconds.toLongLong(&numeric) < 0 || !numeric)
        return refuseStanza(call.xml, QStringLiteral("the ban time ") + quoted(kick.seconds) +
                                          QStringLiteral(" is no number of seconds"));
    kick.nick = m_names.inRoom(kick.nick);
    m_moderation.carryOut(kick);
}

void XmppBridge::refuseStanza(const QString &xml, const QString &why)
{
    console().note(QStringLiteral("unrecognised stanza, not sent (") + why + QStringLiteral("): ") +
                   shownOnOneLine(xml));
}

void XmppBridge::sendRoomMessage(const VeskProtocolCall &call)
{
    const QString room = call.roomId;
    const auto lost = [room](Unsent why) {
        if (why == Unsent::Lost)
            console().note(QStringLiteral("the connection closed before it went out: the "
                                          "message to ") +
                           room + QStringLiteral(" is lost"));
    };
    if (!m_connection.send(roomMessage(room, call.text, call.formats), OutgoingKind::RoomMessage,
                           lost))
        console().note(QStringLiteral("not connected: the message to ") + room +
                       QStringLiteral(" is lost"));
}

void XmppBridge::deliver(RoomEvent event)
{
    event.arrivedAt = currentTimeText();
    const QString pluginNick =
        m_names.forPlugin(event.nick, m_roster.isBot(event.room, event.nick));
    if (pluginNick != event.nick) {
        event.shownNick = event.nick;
        event.nick = pluginNick;
    }
    if (m_deliver)
        m_deliver(event);
}
