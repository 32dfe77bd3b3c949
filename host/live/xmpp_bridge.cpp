#include "host/live/xmpp_bridge.h"

#include "host/io/console.h"
#include "host/live/xhtml_runs.h"
#include "host/live/xmpp_names.h"

#include <QXmppConfiguration.h>
#include <QXmppLogger.h>
#include <QXmppMessage.h>
#include <QXmppPresence.h>
#include <QXmppUtils.h>

#include <QDateTime>
#include <QEventLoop>
#include <QSslConfiguration>

#include <algorithm>

namespace {

constexpr int maxRetryDelayMs = 30 * 1000;
// Far-off lifts are looked at again after this long, so that a long wait neither
// overflows a timer nor misses a change of the wall clock by much.
constexpr qint64 maxLiftWaitMs = 10 * 60 * 1000;
constexpr int stopWaitMs = 2000;
// QXmpp gives up on a connection attempt that hangs only after the socket's own timeouts.
constexpr int connectTimeoutMs = 20 * 1000;

QString liftKey(const QString &room, const QString &jid) { return room + QLatin1Char('\n') + jid; }

QString seconds(int milliseconds) { return QString::number(milliseconds / 1000.0, 'g', 3); }

} // namespace

XmppBridge::XmppBridge(const XmppAccount &account, LiftState &lifts, LiveOutput &output,
                       QObject *parent)
    : QObject(parent)
    , m_account(account)
    , m_lifts(lifts)
    , m_output(output)
    , m_protocol(QStringLiteral("xmpp"), account.nick)
{
    m_protocol.setObserver([this](const VeskProtocolCall &call) { onPluginCall(call); });
    m_retryTimer.setSingleShot(true);
    m_liftTimer.setSingleShot(true);
    connect(&m_retryTimer, &QTimer::timeout, this, &XmppBridge::connectToServer);
    connect(&m_liftTimer, &QTimer::timeout, this, &XmppBridge::liftDueBans);

    // Only QXmpp's warnings are kept, to name the cause of a failed login; the stanza
    // traffic (with the login exchange) is never logged.
    auto *logger = new QXmppLogger(this);
    logger->setLoggingType(QXmppLogger::SignalLogging);
    logger->setMessageTypes(QXmppLogger::WarningMessage);
    connect(logger, &QXmppLogger::message, this,
            [this](QXmppLogger::MessageType, const QString &text) { m_lastWarning = text; });
    m_client.setLogger(logger);

    connect(&m_client, &QXmppClient::connected, this, &XmppBridge::onConnected);
    connect(&m_client, &QXmppClient::disconnected, this, &XmppBridge::onDisconnected);
    connect(&m_client, &QXmppClient::error, this, &XmppBridge::onError);
    connect(&m_client, &QXmppClient::sslErrors, this, [this](const QList<QSslError> &errors) {
        QStringList problems;
        for (const QSslError &error : errors)
            problems << error.errorString();
        m_sslProblem = problems.join(QStringLiteral("; "));
    });
    connect(&m_client, &QXmppClient::presenceReceived, this, &XmppBridge::onPresence);
    connect(&m_client, &QXmppClient::messageReceived, this, &XmppBridge::onMessage);
    connect(&m_client, &QXmppClient::iqReceived, this, &XmppBridge::onIq);
}

XmppBridge::~XmppBridge()
{
    m_protocol.setObserver({});
    m_client.disconnect(this);
}

void XmppBridge::start() { connectToServer(); }

void XmppBridge::connectToServer()
{
    if (m_everConnected) {
        // Drops QXmpp's stream-management state: a resumed stream would keep the old
        // session (and the rooms as the bot left them), and a resumption the server turns
        // down can fail every attempt. Each reconnection is a fresh login.
        m_resetting = true;
        m_client.disconnectFromServer();
        m_resetting = false;
    }
    m_failureHandled = false;
    m_sslProblem.clear();
    m_lastWarning.clear();
    m_lastError = QXmppClient::NoError;

    QXmppConfiguration configuration;
    configuration.setJid(m_account.jid);
    configuration.setResource(QStringLiteral("kestrix"));
    configuration.setPassword(m_account.password);
    // Given explicitly, so that no DNS service record is looked up.
    configuration.setHost(m_account.host);
    configuration.setPort(m_account.port);
    configuration.setStreamSecurityMode(m_account.tlsRequired ? QXmppConfiguration::TLSRequired
                                                              : QXmppConfiguration::TLSDisabled);
    configuration.setCaCertificates(QSslConfiguration::systemCaCertificates() +
                                    m_account.extraCaCertificates);
    configuration.setIgnoreSslErrors(false);
    // QXmpp's own reconnection gives up after a server restart; this bridge retries.
    configuration.setAutoReconnectionEnabled(false);
    m_client.connectToServer(configuration);
    if (!m_everConnected) {
        QTimer::singleShot(connectTimeoutMs, this, [this] {
            if (!m_everConnected && !m_failureHandled) {
                m_lastWarning = QStringLiteral("no answer from the server within %1 s")
                                    .arg(connectTimeoutMs / 1000);
                m_client.disconnectFromServer();
                connectionFailed();
            }
        });
    }
}

void XmppBridge::onConnected()
{
    m_connected = true;
    m_retryDelayMs = 500;
    m_output.connection(QStringLiteral("connected"));
    if (!m_everConnected) {
        m_everConnected = true;
        emit firstConnected();
    } else {
        note(QStringLiteral("connected to the server again; joining the rooms"));
    }
    if (m_stopping)
        return;
    joinRooms();
    liftDueBans();
}

void XmppBridge::onError(QXmppClient::Error error)
{
    m_lastError = error;
    // QXmpp reports an error before (or instead of) the disconnection.
    QTimer::singleShot(0, this, [this] {
        if (m_client.state() == QXmppClient::DisconnectedState)
            onDisconnected();
    });
}

void XmppBridge::onDisconnected()
{
    if (m_stopping || m_resetting)
        return;
    m_lostWhileConnected = m_connected;
    if (m_connected) {
        m_connected = false;
        const QStringList rooms = m_occupants.keys();
        for (const QString &room : rooms)
            forgetOccupants(room);
        m_joinedRooms.clear();
        m_joinsPending.clear();
        m_commands.clear();
        m_liftsInFlight.clear();
        m_output.connection(QStringLiteral("lost"));
        m_failureHandled = false;
    }
    connectionFailed();
}

QString XmppBridge::failureReason()
{
    const QString server = m_account.host + QLatin1Char(':') + QString::number(m_account.port);
    if (!m_sslProblem.isEmpty())
        return QStringLiteral("the TLS certificate of ") + server +
               QStringLiteral(" is not trusted: ") + m_sslProblem;
    switch (m_lastError) {
    case QXmppClient::SocketError:
        return (m_lostWhileConnected ? QStringLiteral("lost the connection to ")
                                     : QStringLiteral("cannot reach the server ")) +
               server + QStringLiteral(": ") + m_client.socketErrorString();
    case QXmppClient::KeepAliveError:
        return QStringLiteral("the server ") + server + QStringLiteral(" stopped answering");
    case QXmppClient::XmppStreamError: {
        QXmppStanza::Error error;
        error.setCondition(m_client.xmppStreamError());
        if (m_client.xmppStreamError() == QXmppStanza::Error::NotAuthorized)
            return QStringLiteral("the server refused the login of ") + m_account.jid +
                   QStringLiteral(": not-authorized (a wrong password or no such account)");
        return QStringLiteral("the server ") + server + QStringLiteral(" ended the stream: ") +
               conditionName(error);
    }
    case QXmppClient::NoError:
        break;
    }
    if (!m_lastWarning.isEmpty())
        return QStringLiteral("the connection to ") + server + QStringLiteral(" was closed: ") +
               m_lastWarning;
    return QStringLiteral("the server ") + server + QStringLiteral(" closed the connection");
}

void XmppBridge::connectionFailed()
{
    if (m_failureHandled || m_stopping)
        return;
    m_failureHandled = true;
    if (!m_everConnected) {
        emit startFailed(failureReason());
        return;
    }
    scheduleReconnect(failureReason());
}

void XmppBridge::scheduleReconnect(const QString &reason)
{
    note(reason + QStringLiteral("; connecting again in ") + seconds(m_retryDelayMs) +
         QStringLiteral(" s"));
    m_retryTimer.start(m_retryDelayMs);
    m_retryDelayMs = std::min(m_retryDelayMs * 2, maxRetryDelayMs);
}

void XmppBridge::stop()
{
    m_stopping = true;
    m_retryTimer.stop();
    m_liftTimer.stop();
    if (m_client.state() == QXmppClient::DisconnectedState)
        return;
    if (m_client.isConnected()) {
        for (const QString &room : qAsConst(m_account.rooms)) {
            QXmppPresence leave(QXmppPresence::Unavailable);
            leave.setTo(room + QLatin1Char('/') + m_account.nick);
            m_client.sendPacket(leave);
        }
    }
    QEventLoop loop;
    QTimer::singleShot(stopWaitMs, &loop, &QEventLoop::quit);
    connect(&m_client, &QXmppClient::disconnected, &loop, &QEventLoop::quit);
    m_client.disconnectFromServer();
    if (m_client.state() != QXmppClient::DisconnectedState)
        loop.exec();
}

void XmppBridge::joinRooms()
{
    for (const QString &room : qAsConst(m_account.rooms)) {
        QXmppPresence join;
        join.setTo(room + QLatin1Char('/') + m_account.nick);
        join.setMucSupported(true);
        if (m_client.sendPacket(join))
            m_joinsPending.insert(room);
    }
}

// The bot no longer sees the room: for the plug-in everyone in it has left, so that
// rejoining announces them afresh instead of twice.
void XmppBridge::forgetOccupants(const QString &room)
{
    // In a fixed order, so that the plug-in's log reads the same every time.
    QStringList nicks = m_occupants.take(room).keys();
    std::sort(nicks.begin(), nicks.end());
    for (const QString &nick : qAsConst(nicks))
        deliverMember(RoomEvent::Type::Status, room, nick, 0);
}

void XmppBridge::onPresence(const QXmppPresence &presence)
{
    const QString room = QXmppUtils::jidToBareJid(presence.from()).toLower();
    const QString nick = QXmppUtils::jidToResource(presence.from());
    if (!m_account.rooms.contains(room) || nick.isEmpty())
        return;
    const QList<int> codes = presence.mucStatusCodes();
    const bool self = codes.contains(110) || nick == m_account.nick;

    if (presence.type() == QXmppPresence::Error) {
        // Other errors answer presences the server sent on the bot's behalf (its leaving
        // a room that is gone, for instance) and concern no one.
        if (self && m_joinsPending.remove(room))
            note(QStringLiteral("cannot join ") + room + QStringLiteral(": ") +
                 conditionName(presence.error()) +
                 (presence.error().text().isEmpty()
                      ? QString()
                      : QStringLiteral(" (") + presence.error().text() + QLatin1Char(')')));
        return;
    }

    QHash<QString, Occupant> &occupants = m_occupants[room];
    if (presence.type() == QXmppPresence::Unavailable) {
        if (self && !codes.contains(303)) {
            const bool wasJoined = m_joinedRooms.remove(room);
            forgetOccupants(room);
            if (!m_stopping && wasJoined)
                note(QStringLiteral("the bot is no longer in ") + room +
                     (codes.contains(307)   ? QStringLiteral(": it was kicked")
                      : codes.contains(301) ? QStringLiteral(": it was banned")
                      : codes.contains(332) ? QStringLiteral(": the server is shutting down")
                                            : QString()));
            return;
        }
        if (occupants.remove(nick) > 0)
            deliverMember(RoomEvent::Type::Status, room, nick, 0);
        return;
    }
    if (presence.type() != QXmppPresence::Available)
        return;

    const QXmppMucItem item = presence.mucItem();
    auto known = occupants.find(nick);
    if (known == occupants.end()) {
        Occupant occupant;
        occupant.realJid = QXmppUtils::jidToBareJid(item.jid());
        occupant.role = item.role();
        occupant.affiliation = item.affiliation();
        occupants.insert(nick, occupant);
        deliverMember(RoomEvent::Type::Join, room, nick,
                      memberStatus(occupant.role, occupant.affiliation), occupant.realJid);
    } else if (known->role != item.role() || known->affiliation != item.affiliation()) {
        known->role = item.role();
        known->affiliation = item.affiliation();
        if (!item.jid().isEmpty())
            known->realJid = QXmppUtils::jidToBareJid(item.jid());
        deliverMember(RoomEvent::Type::Status, room, nick,
                      memberStatus(item.role(), item.affiliation()));
    }
    if (self && codes.contains(110) && !m_joinedRooms.contains(room)) {
        m_joinsPending.remove(room);
        m_joinedRooms.insert(room);
        m_output.connection(QStringLiteral("joined"), room);
    }
}

void XmppBridge::onMessage(const QXmppMessage &message)
{
    const QString room = QXmppUtils::jidToBareJid(message.from()).toLower();
    const QString nick = QXmppUtils::jidToResource(message.from());
    if (!m_account.rooms.contains(room))
        return;
    if (message.type() == QXmppMessage::Error) {
        note(QStringLiteral("the server refused a message to ") + room + QStringLiteral(": ") +
             conditionName(message.error()));
        return;
    }
    // History replayed on join carries a delay stamp; the subject is no message.
    if (message.type() != QXmppMessage::GroupChat || nick.isEmpty() || message.body().isEmpty() ||
        !message.subject().isEmpty() || message.stamp().isValid())
        return;
    QList<VeskTextFormat> runs;
    if (!message.xhtml().isEmpty())
        runs = xhtmlRuns(message.xhtml());
    if (runs.isEmpty())
        runs = plainRuns(m_account.fontSize);
    RoomEvent event;
    event.type = RoomEvent::Type::Message;
    event.room = room;
    event.nick = nick;
    event.text = message.body();
    event.time = QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
    event.formats = runs;
    deliver(std::move(event));
}

void XmppBridge::onIq(const QXmppIq &iq)
{
    if (iq.type() != QXmppIq::Result && iq.type() != QXmppIq::Error)
        return;
    const auto found = m_commands.find(iq.id());
    if (found == m_commands.end())
        return;
    const Command command = found.value();
    m_commands.erase(found);
    if (command.kind == CommandKind::Lift)
        m_liftsInFlight.remove(liftKey(command.room, command.jid));

    if (iq.type() == QXmppIq::Result) {
        if (command.kind == CommandKind::Lift) {
            m_lifts.remove(command.room, command.jid);
            saveLifts();
            m_output.lifted(command.room, command.jid);
        }
        return;
    }
    const QString condition = conditionName(iq.error());
    switch (command.kind) {
    case CommandKind::Kick:
        m_output.refused(command.room, command.nick, condition, QStringLiteral("kick"));
        break;
    case CommandKind::Ban:
        // Not banned, so nothing to lift.
        m_lifts.remove(command.room, command.jid);
        saveLifts();
        scheduleNextLift();
        m_output.refused(command.room, command.nick, condition, QStringLiteral("ban"));
        break;
    case CommandKind::Lift:
        // Kept, and tried again at the next connection.
        m_output.refused(command.room, command.jid, condition, QStringLiteral("lift of the ban"));
        break;
    }
}

void XmppBridge::onPluginCall(const VeskProtocolCall &call)
{
    m_output.call(m_protocol.getPluginId(), call);
    if (call.kind == VeskProtocolCall::Kind::ConferenceMessage) {
        sendRoomMessage(call);
        return;
    }
    KickStanza kick;
    bool numeric = false;
    if (!m_kickReader.read(call.xml, &kick) || kick.seconds.toLongLong(&numeric) < 0 || !numeric) {
        note(QStringLiteral("unrecognised stanza, not sent: ") + call.xml);
        return;
    }
    carryOutKick(kick.room, kick.nick, kick.seconds, kick.reason);
}

void XmppBridge::sendRoomMessage(const VeskProtocolCall &call)
{
    QXmppMessage message;
    message.setType(QXmppMessage::GroupChat);
    message.setTo(call.roomId);
    message.setBody(call.text);
    message.setXhtml(xhtmlBody(call.text, call.formats));
    if (!m_client.isConnected() || !m_client.sendPacket(message))
        note(QStringLiteral("not connected: the message to ") + call.roomId +
             QStringLiteral(" is lost"));
}

void XmppBridge::carryOutKick(const QString &room, const QString &nick, const QString &seconds,
                              const QString &reason)
{
    const qint64 banSeconds = seconds.toLongLong();
    Command command;
    command.room = room;
    command.nick = nick;
    QXmppMucItem item;
    item.setReason(reason);
    const Occupant occupant = m_occupants.value(room).value(nick);
    if (banSeconds > 0 && occupant.realJid.isEmpty()) {
        note(QStringLiteral("the real address of ") + nick + QStringLiteral(" in ") + room +
             QStringLiteral(" is not known (the room does not show it to the bot): kicking "
                            "instead of a ban of ") +
             seconds + QStringLiteral(" s"));
    } else if (banSeconds > 0) {
        PendingLift lift;
        lift.room = room;
        lift.jid = occupant.realJid;
        lift.affiliation = occupant.affiliation == QXmppMucItem::MemberAffiliation
                               ? QStringLiteral("member")
                               : QStringLiteral("none");
        lift.until = QDateTime::currentDateTimeUtc().addSecs(banSeconds);
        m_lifts.add(lift);
        // The lift is on disk before the ban goes out, or there is no ban at all.
        if (saveLifts()) {
            command.kind = CommandKind::Ban;
            command.jid = lift.jid;
            item.setJid(lift.jid);
            item.setAffiliation(QXmppMucItem::OutcastAffiliation);
            sendAdminItem(command, item);
            scheduleNextLift();
            return;
        }
        m_lifts.remove(room, lift.jid);
        note(QStringLiteral("kicking ") + nick +
             QStringLiteral(" instead of banning: the ban "
                            "could not be recorded"));
    }
    command.kind = CommandKind::Kick;
    item.setNick(nick);
    item.setRole(QXmppMucItem::NoRole);
    sendAdminItem(command, item);
}

void XmppBridge::sendAdminItem(const Command &command, const QXmppMucItem &item)
{
    QXmppMucAdminIq iq;
    iq.setType(QXmppIq::Set);
    iq.setTo(command.room);
    iq.setItems({item});
    if (!m_client.isConnected() || !m_client.sendPacket(iq)) {
        const QString target = command.kind == CommandKind::Lift ? command.jid : command.nick;
        note(QStringLiteral("not connected: nothing was sent for ") + target +
             QStringLiteral(" in ") + command.room);
        return;
    }
    m_commands.insert(iq.id(), command);
}

void XmppBridge::liftDueBans()
{
    m_liftTimer.stop();
    if (m_connected) {
        const QDateTime now = QDateTime::currentDateTimeUtc();
        const QList<PendingLift> lifts = m_lifts.lifts();
        for (const PendingLift &lift : lifts) {
            const QString key = liftKey(lift.room, lift.jid);
            if (lift.until > now || m_liftsInFlight.contains(key))
                continue;
            Command command;
            command.kind = CommandKind::Lift;
            command.room = lift.room;
            command.jid = lift.jid;
            QXmppMucItem item;
            item.setJid(lift.jid);
            item.setAffiliation(lift.affiliation == QLatin1String("member")
                                    ? QXmppMucItem::MemberAffiliation
                                    : QXmppMucItem::NoAffiliation);
            m_liftsInFlight.insert(key);
            sendAdminItem(command, item);
        }
    }
    scheduleNextLift();
}

void XmppBridge::scheduleNextLift()
{
    if (m_stopping)
        return;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    qint64 wait = -1;
    for (const PendingLift &lift : m_lifts.lifts()) {
        if (m_liftsInFlight.contains(liftKey(lift.room, lift.jid)))
            continue;
        const qint64 left = std::max<qint64>(0, now.msecsTo(lift.until));
        if (wait < 0 || left < wait)
            wait = left;
    }
    // Lifts that fall due while the connection is down wait for it to come back.
    if (wait < 0 || !m_connected)
        return;
    m_liftTimer.start(static_cast<int>(std::min(wait, maxLiftWaitMs)));
}

bool XmppBridge::saveLifts()
{
    QString error;
    if (m_lifts.save(&error))
        return true;
    note(error);
    return false;
}

void XmppBridge::deliverMember(RoomEvent::Type type, const QString &room, const QString &nick,
                               int status, const QString &memberId)
{
    RoomEvent event;
    event.type = type;
    event.room = room;
    event.nick = nick;
    event.status = status;
    event.memberId = memberId;
    deliver(std::move(event));
}

void XmppBridge::deliver(RoomEvent event)
{
    event.arrivedAt = currentTimeText();
    if (m_deliver)
        m_deliver(event);
}

void XmppBridge::note(const QString &message) const { console().note(message); }
