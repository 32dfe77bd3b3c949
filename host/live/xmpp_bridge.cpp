/*
 * Routes everything between the client, the roster, the plug-in and the management desk. Presences
 * become roster changes, which apply() turns into plug-in events, reports and rejoins; room
 * messages pass through onMessage() to deliver(). What the plug-in sends in answer comes back
 * through the protocol observer into onPluginCall(), often while deliver() is still running, and
 * m_handling tells that call which message it belongs to. Each login joins all the account's
 * rooms, and a loss clears the roster first. m_desk exists only after enableManagement() found a
 * management room or managers, so the code tests it before use.
 */
#include "host/live/xmpp_bridge.h"

#include "host/io/console.h"
#include "host/io/json_text.h"
#include "host/io/one_line.h"
#include "host/live/bot_rights.h"
#include "host/live/incoming_stanzas.h"
#include "host/live/room_messages.h"

#include <QXmppDiscoveryManager.h>
#include <QXmppMessage.h>
#include <QXmppPresence.h>
#include <QXmppUtils.h>

#include <QDateTime>

#include <QTimer>
#include <utility>

// Members are built in the order the header declares them, and later ones take earlier ones:
// m_protocol needs the uid of m_names, m_connection needs m_client, and m_moderation needs both
// m_roster and m_connection. Moving a declaration can hand over an object that is not built yet.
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
    , m_rejoins(account.nick)
    , m_joinable(account.rooms.cbegin(), account.rooms.cend())
    , m_moderation(m_roster, lifts, output, m_connection)
    , m_retraction(account.retraction, output, m_connection)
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
    connect(&m_client, &QXmppClient::iqReceived, this,
            [this](const QXmppIq &iq) { m_retraction.handleAnswer(iq); });
    if (auto *discovery = m_client.findExtension<QXmppDiscoveryManager>())
        connect(discovery, &QXmppDiscoveryManager::infoReceived, this,
                [this](const QXmppDiscoveryIq &info) { m_retraction.handleInfo(info); });
    m_rawMessages = new RawMessageTap;
    m_client.addExtension(m_rawMessages);
    m_client.addExtension(new ModerationAnswers(m_moderation));
    if (!IncomingStanzaGate::install(m_client))
        console().note(QStringLiteral("warning: this QXmpp keeps its socket elsewhere: stanzas "
                                      "nested deeper than %1 elements are not unwrapped")
                           .arg(StanzaNesting::defaultMaxDepth));
}

XmppBridge::~XmppBridge()
{
    // Members are destroyed after this body and m_client outlives those declared below it, while
    // Qt would cut the connections to this object only in ~QObject. Cutting them here keeps a late
    // signal or plug-in call from reaching a member that is already gone.
    m_protocol.setObserver({});
    m_client.disconnect(this);
}

void XmppBridge::start()
{
    // Must run before the connection starts: joins and leaves read elapsed(), which is undefined
    // on a timer that was never started.
    m_clock.start();
    m_connection.start();
}

void XmppBridge::stop()
{
    // Pending rejoins go first, so that no timer asks for a room while the bot is leaving them.
    // The connection gets two callbacks: one sends the leave presences, the other tells whether
    // the roster still has the bot in a room.
    cancelRejoins();
    m_moderation.stop();
    m_connection.stop([this] { leaveRooms(); }, [this] { return !m_roster.inAnyRoom(); });
}

void XmppBridge::onLoggedIn(bool afterLoss)
{
    m_output.connection(QStringLiteral("connected"));
    if (afterLoss)
        console().note(QStringLiteral("connected to the server again; joining the rooms"));
    else
        emit firstConnected();
    // Comes before joinRooms(), because joinRoom() asks m_rejoins for the nick to use in each
    // room.
    m_rejoins.reset();
    joinRooms();
    m_moderation.liftDueBans();
}

void XmppBridge::onLost()
{
    // The fresh login joins every room.
    cancelRejoins();
    // Goes through the same path as a presence, so member changes that come from emptying the
    // roster reach the plug-in as ordinary events.
    apply(m_roster.forgetAll());
    m_moderation.connectionLost();
    m_retraction.connectionLost();
    m_output.connection(QStringLiteral("lost"));
}

void XmppBridge::joinRooms()
{
    for (const QString &room : qAsConst(m_account.rooms))
        joinRoom(room);
}

void XmppBridge::joinRoom(const QString &room)
{
    const QString nick = m_rejoins.nick(room);
    // Only a join that the connection took is recorded. With no stream, neither the roster nor
    // m_roomsJoining is left waiting for an answer to a request that was never sent.
    if (m_connection.send(roomJoin(m_account, room, nick), OutgoingKind::Presence)) {
        m_roster.joinRequested(room, nick);
        m_roomsJoining.insert(room);
    }
}

void XmppBridge::leaveRooms()
{
    for (const QString &room : qAsConst(m_account.rooms)) {
        QXmppPresence leave(QXmppPresence::Unavailable);
        // The leave goes to the bot's own occupant address, with the nick the roster holds for
        // that room, since a rejoin may have used another than the account's.
        leave.setTo(room + QLatin1Char('/') + m_roster.botNick(room));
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
        case RosterChange::Kind::RoomJoined: {
            m_rejoins.joined(change.room, m_clock.elapsed());
            m_output.room(QStringLiteral("joined"), change.room);
            m_moderation.roomJoined(change.room, change.roomCreated);
            {
                // The roster already lists the bot at this point, so its role and affiliation can
                // be read from its own entry.
                const RoomOccupant bot =
                    m_roster.occupant(change.room, m_roster.botNick(change.room));
                console().note(botRightsNote(change.room, bot.role, bot.affiliation));
            }
            m_retraction.roomJoined(change.room);
            if (change.room == m_account.managementRoom) {
                // std::exchange empties m_postsWaiting before the loop starts. Were the list still
                // filled, postToManagementRoom() would see posts waiting and queue each one again
                // instead of sending it.
                for (const QString &post : std::exchange(m_postsWaiting, {}))
                    postToManagementRoom(post);
            }
            // Also emitted when a rejoin succeeds, so a receiver can hear of the same room more
            // than once.
            emit roomAnswered(change.room);
            break;
        }
        case RosterChange::Kind::RoomLeft:
            onRoomLeft(change);
            break;
        case RosterChange::Kind::JoinRefused:
            onJoinRefused(change);
            break;
        }
    }
}

void XmppBridge::onRoomLeft(const RosterChange &change)
{
    // Leaving is what stopping is for.
    if (m_connection.state() == ConnectionStates::State::Stopping)
        return;
    const QString cause = leaveCauseName(change.cause);
    m_output.room(QStringLiteral("left"), change.room, cause);
    rejoinLater(change.room, cause,
                m_rejoins.afterLeaving(change.room, change.cause, m_clock.elapsed()), change.note);
}

void XmppBridge::onJoinRefused(const RosterChange &change)
{
    m_output.room(QStringLiteral("refused"), change.room, change.condition);
    emit roomAnswered(change.room);
    rejoinLater(change.room, change.condition,
                m_rejoins.afterRefusal(change.room, change.condition, change.temporary),
                change.note);
}

void XmppBridge::rejoinLater(const QString &room, const QString &condition,
                             const RoomRejoins::Rejoin &rejoin, const QString &note)
{
    // No timer is set here; the room is next tried by joinRooms() after a new login.
    if (!rejoin.due) {
        console().note(note + QStringLiteral("; it is not joined again until the bot "
                                             "connects afresh"));
        return;
    }
    // Three significant digits: 2500 ms shows as 2.5 and 12345 ms as 12.3.
    const QString wait = QString::number(rejoin.waitMs / 1000.0, 'g', 3);
    console().note(note + QStringLiteral("; joining it again in ") + wait +
                   QStringLiteral(" s as ") + rejoin.nick);
    m_output.rejoining(room, condition, rejoin.waitMs, rejoin.nick);
    // operator[] adds a null pointer for a room seen for the first time, and the reference stores
    // the new timer in the hash. Later calls reuse that timer, and start() on a running one
    // restarts it, so a room has at most one rejoin pending.
    QTimer *&timer = m_rejoinTimers[room];
    if (timer == nullptr) {
        timer = new QTimer(this);
        timer->setSingleShot(true);
        connect(timer, &QTimer::timeout, this, [this, room] { joinRoom(room); });
    }
    timer->start(rejoin.waitMs);
}

void XmppBridge::cancelRejoins()
{
    // The timers are stopped but stay in the hash, ready for rejoinLater() to start again.
    for (QTimer *timer : qAsConst(m_rejoinTimers))
        timer->stop();
}

void XmppBridge::enableManagement(ManagementHooks hooks)
{
    if (m_account.managementRoom.isEmpty() && m_account.managers.isEmpty())
        return;
    // Replaces whatever the caller put into this hook: the bridge alone knows its connection.
    hooks.connected = [this] { return m_connection.isOpen(); };
    m_desk = std::make_unique<ManagementDesk>(
        m_account.rooms, m_account.managers, m_roster, m_moderation.lifts(), m_moderation,
        m_retraction, std::move(hooks),
        [this](const QString &text) { postToManagementRoom(text); });
    // With managers but no management room, the desk still answers commands, but no reports are
    // passed to it.
    if (!m_account.managementRoom.isEmpty())
        m_output.setReportSink([this](const QString &kind, const QString &room,
                                      const QString &line) { m_desk->told(kind, room, line); });
}

void XmppBridge::postToManagementRoom(const QString &text)
{
    if (m_account.managementRoom.isEmpty())
        return;
    // Until the bot is in the room, the room would refuse what it posts; and what waits
    // goes first.
    if (!m_roster.isJoined(m_account.managementRoom) || !m_postsWaiting.isEmpty()) {
        // The earliest posts are kept: with 50 waiting, the 51st is discarded.
        if (m_postsWaiting.size() < maxPostsWaiting)
            m_postsWaiting << text;
        return;
    }
    QXmppMessage post;
    post.setType(QXmppMessage::GroupChat);
    post.setTo(m_account.managementRoom);
    post.setBody(text);
    m_connection.send(post, OutgoingKind::RoomMessage);
}

void XmppBridge::onDirectMessage(const QXmppMessage &message)
{
    // For a private message sent through a room, this is the room's address and not the sender's.
    // The real address then comes from the roster entry of the nick in the resource part, while
    // the reply still goes to the full address the message came from.
    const QString from = QXmppUtils::jidToBareJid(message.from()).toLower();
    // Through a room, the sender is an occupant whose address the room may show the bot.
    const QString senderJid =
        m_joinable.contains(from)
            ? m_roster.occupant(from, QXmppUtils::jidToResource(message.from())).realJid
            : from;
    QXmppMessage reply;
    reply.setType(QXmppMessage::Chat);
    reply.setTo(message.from());
    answerCommand(message.body(), senderJid, reply);
}

void XmppBridge::answerCommand(const QString &text, const QString &senderJid,
                               const QXmppMessage &reply)
{
    // Callers must have checked m_desk. An empty answer means that nothing is sent; otherwise
    // `reply` supplies the type and the recipient, and only the body is added.
    const QString answer = m_desk->command(text, senderJid);
    if (answer.isEmpty())
        return;
    QXmppMessage answered = reply;
    answered.setBody(answer);
    m_connection.send(answered, OutgoingKind::RoomMessage);
}

void XmppBridge::onMessage(const QXmppMessage &message)
{
    // Direct messages with a body stop here and never reach the plug-in. Without a desk they go on
    // to readRoomMessage() like any other message.
    if (m_desk &&
        (message.type() == QXmppMessage::Chat || message.type() == QXmppMessage::Normal) &&
        !message.body().isEmpty()) {
        onDirectMessage(message);
        return;
    }
    const QString room = QXmppUtils::jidToBareJid(message.from()).toLower();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const RawMessageParts raw = m_rawMessages->partsOf(message);
    const ReceivedMessage read = readRoomMessage(message, m_joinable, m_account.fontSize, now, raw,
                                                 m_roomsJoining.contains(room));
    // The subject ends the room's history, so messages after it are read without the joining flag.
    if (read.kind == ReceivedMessage::Kind::Subject) {
        m_roomsJoining.remove(room);
    } else if (read.kind == ReceivedMessage::Kind::Message) {
        const StampedMessage stamped{room, read.event.nick,
                                     m_roster.occupant(room, read.event.nick).realJid,
                                     raw.roomStanzaId, now};
        m_retraction.messageSeen(stamped);
        // Set only around deliver(): calls the plug-in makes before returning are matched to this
        // message, while those it makes later, from a timer for instance, find it empty. The
        // message is given to m_retraction beforehand, so it is known there when such a call
        // arrives.
        m_handling = stamped;
        deliver(read.event);
        m_handling.reset();
        // Commands are obeyed in the management room alone, never in a guarded one.
        if (m_desk && room == m_account.managementRoom && !m_roster.isBot(room, stamped.nick)) {
            // The bot's own posts were ruled out above: a room sends each message back to its
            // author too, and the bot could otherwise take its answers for commands.
            QXmppMessage reply;
            reply.setType(QXmppMessage::GroupChat);
            reply.setTo(room);
            answerCommand(message.body(), stamped.jid, reply);
        }
    } else if (read.kind == ReceivedMessage::Kind::Refusal) {
        console().note(read.note);
    }
}

void XmppBridge::onPluginCall(const VeskProtocolCall &call)
{
    VeskProtocolCall shown = call;
    // The copy carries the account shown under the bot's nick; the call itself stays as it came.
    shown.account = m_shownAccount.get();
    m_output.call(m_protocol.getPluginId(), shown);
    if (call.kind == VeskProtocolCall::Kind::ConferenceMessage) {
        sendRoomMessage(call);
        // Only a message the plug-in writes while handling one can be a warning for it.
        const QString nick = m_handling ? m_names.forPlugin(m_handling->nick, false) : QString();
        // The rules get the nick as the plug-in knows it, because that is the name its text would
        // contain. An empty rule means the text is no warning.
        const QString rule =
            nick.isEmpty() || !m_noticeRules ? QString() : m_noticeRules(call.text, nick, false);
        if (!rule.isEmpty() && call.roomId.compare(m_handling->room, Qt::CaseInsensitive) == 0)
            m_retraction.warned(*m_handling, call.text);
        if (m_desk)
            m_desk->wrote(call.roomId, nick, rule);
        return;
    }
    // Any call other than a room message is read as a kick stanza; one that the reader turns down
    // is shown on the console and not sent.
    KickStanza kick;
    QString notAKick;
    bool numeric = false;
    if (!m_kickReader.read(call.xml, &kick, &notAKick))
        return refuseStanza(call.xml, notAKick);
    // toLongLong() sets `numeric` before the right-hand side reads it. "-5" fails the first test;
    // "abc", an empty text or a number too large gives 0 with `numeric` false and fails the
    // second; "0" and "600" pass.
    if (kick.seconds.toLongLong(&numeric) < 0 || !numeric)
        return refuseStanza(call.xml, QStringLiteral("the ban time ") + quoted(kick.seconds) +
                                          QStringLiteral(" is no number of seconds"));
    // Kept before the nick is translated: moderation needs the name used in the room, the notice
    // rules the one the plug-in wrote.
    const QString pluginNick = kick.nick;
    kick.nick = m_names.inRoom(kick.nick);
    m_moderation.carryOut(kick);
    if (m_desk)
        m_desk->kicked(kick,
                       m_noticeRules ? m_noticeRules(kick.reason, pluginNick, true) : QString());
    // A kick counts against the handled message only if both room and nick match, the room without
    // regard to case, the nick exactly. The last argument is true for a ban time above zero.
    if (m_handling && kick.room.compare(m_handling->room, Qt::CaseInsensitive) == 0 &&
        kick.nick == m_handling->nick)
        m_retraction.kicked(*m_handling, kick.reason, kick.seconds.toLongLong() > 0);
}

void XmppBridge::refuseStanza(const QString &xml, const QString &why)
{
    console().note(QStringLiteral("unrecognised stanza, not sent (") + why + QStringLiteral("): ") +
                   shownOnOneLine(xml));
}

void XmppBridge::sendRoomMessage(const VeskProtocolCall &call)
{
    const QString room = call.roomId;
    // Captures the room by value, since it may run long after this method has returned. It passes
    // over Unsent::Dropped, as the constructor already sends the connection's dropped signal to
    // m_output. A false from send() is noted below instead, because the handler is then never
    // called.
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
    // shownNick is filled only when the plug-in gets another name than the room shows.
    if (pluginNick != event.nick) {
        event.shownNick = event.nick;
        event.nick = pluginNick;
    }
    if (m_deliver)
        m_deliver(event);
}
