/*
 * Logs in with the account, asks each room for its features, joins those not reported missing and
 * records the role and affiliation the bot gets there. Login leads to the questions, an answer or
 * a refusal leads to the join, and the bot's own presence or a refused join settles the room. The
 * shared state is the list of unsettled rooms: it shrinks until it is empty or the deadline clears
 * it, and then finished() goes out once. The results are filled in along the way, so a room keeps
 * what was learned before its time ran out.
 */
#include "host/live/room_check.h"

#include "host/live/xmpp_names.h"

#include <QXmppDiscoveryIq.h>
#include <QXmppDiscoveryManager.h>
#include <QXmppPresence.h>
#include <QXmppUtils.h>

namespace {

const QString moderation0 = QStringLiteral("urn:xmpp:message-moderate:0");
const QString moderation1 = QStringLiteral("urn:xmpp:message-moderate:1");
const QString archive = QStringLiteral("urn:xmpp:mam:2");

} // namespace

RoomCheck::RoomCheck(const XmppAccount &account, int answerMs, QObject *parent)
    : QObject(parent)
    , m_account(account)
    , m_connection(m_client, account)
    , m_roster(account.rooms, account.nick)
{
    // Every room has an entry from the start, in the default state NoAnswer, so one that stays
    // silent still appears in the results.
    for (const QString &room : qAsConst(account.rooms)) {
        RoomCheckResult result;
        result.room = room;
        m_results.insert(room, result);
    }
    m_unsettled = account.rooms;
    m_deadline.setSingleShot(true);
    m_deadline.setInterval(answerMs);
    // settle() removes rooms from m_unsettled, so the loop runs over a copy. The late rooms keep
    // the state they have.
    connect(&m_deadline, &QTimer::timeout, this, [this] {
        const QStringList late = m_unsettled;
        for (const QString &room : late)
            settle(room);
    });
    connect(&m_connection, &XmppConnection::loggedIn, this, &RoomCheck::onLoggedIn);
    connect(&m_connection, &XmppConnection::startFailed, this, &RoomCheck::startFailed);
    connect(&m_client, &QXmppClient::presenceReceived, this, &RoomCheck::onPresence);
    connect(&m_client, &QXmppClient::iqReceived, this, &RoomCheck::onIq);
    if (auto *discovery = m_client.findExtension<QXmppDiscoveryManager>())
        connect(discovery, &QXmppDiscoveryManager::infoReceived, this, &RoomCheck::onInfo);
}

void RoomCheck::start() { m_connection.start(); }

void RoomCheck::stop()
{
    m_deadline.stop();
    m_connection.stop([this] {
        for (const RoomCheckResult &result : qAsConst(m_results)) {
            if (result.state != RoomCheckResult::State::Joined)
                continue;
            // An unavailable presence sent to the bot's own occupant address, room/nick, is how a
            // room is left. Rooms in any other state are skipped above.
            QXmppPresence leave(QXmppPresence::Unavailable);
            leave.setTo(result.room + QLatin1Char('/') + m_roster.botNick(result.room));
            m_connection.send(leave, OutgoingKind::Presence);
        }
    });
}

QList<RoomCheckResult> RoomCheck::results() const
{
    QList<RoomCheckResult> results;
    // The hash has no order of its own, so the account's list sets it.
    for (const QString &room : qAsConst(m_account.rooms))
        results << m_results.value(room);
    return results;
}

void RoomCheck::onLoggedIn()
{
    m_deadline.start();
    auto *discovery = m_client.findExtension<QXmppDiscoveryManager>();
    for (const QString &room : qAsConst(m_account.rooms)) {
        const QString id = discovery != nullptr ? discovery->requestInfo(room) : QString();
        if (id.isEmpty())
            join(room);
        else
            m_questions.insert(id, room);
    }
    // With an empty room list settle() is never reached, so the end has to be announced here.
    if (m_unsettled.isEmpty() && !m_finished) {
        m_finished = true;
        emit finished();
    }
}

void RoomCheck::onInfo(const QXmppDiscoveryIq &info)
{
    // Taking the entry out makes each question count once. An answer to something not asked here
    // finds no room and is dropped.
    const QString room = m_questions.take(info.id());
    if (room.isEmpty())
        return;
    if (info.type() == QXmppIq::Error)
        return discoveryRefused(room, conditionName(info.error()));
    RoomCheckResult &result = m_results[room];
    const QStringList features = info.features();
    // The newer version wins: a room that offers both is recorded with the one ending in :1.
    if (features.contains(moderation1))
        result.moderation = moderation1;
    else if (features.contains(moderation0))
        result.moderation = moderation0;
    result.archives = features.contains(archive);
    result.membersOnly = features.contains(QStringLiteral("muc_membersonly"));
    result.passwordProtected = features.contains(QStringLiteral("muc_passwordprotected"));
    join(room);
}

void RoomCheck::onIq(const QXmppIq &iq)
{
    // Only errors are taken here. Taking the id of a result would use up the question before
    // onInfo() could read the features from it. An error that onInfo() has already handled finds
    // no entry.
    const QString room = iq.type() == QXmppIq::Error ? m_questions.take(iq.id()) : QString();
    if (!room.isEmpty())
        discoveryRefused(room, conditionName(iq.error()));
}

void RoomCheck::discoveryRefused(const QString &room, const QString &condition)
{
    if (condition != QLatin1String("item-not-found")) {
        // A room that will not say what it is may still take the bot in.
        join(room);
        return;
    }
    m_results[room].state = RoomCheckResult::State::Missing;
    m_results[room].condition = condition;
    settle(room);
}

void RoomCheck::join(const QString &room)
{
    const QString nick = m_roster.botNick(room);
    // The roster learns of the join only when the presence was accepted for sending. Otherwise the
    // room stays unsettled, and the deadline closes it.
    if (m_connection.send(roomJoin(m_account, room, nick), OutgoingKind::Presence))
        m_roster.joinRequested(room, nick);
}

void RoomCheck::onPresence(const QXmppPresence &presence)
{
    // One presence can bring several changes. Those of settled rooms are passed over, so the first
    // outcome stands.
    for (const RosterChange &change : m_roster.apply(presence)) {
        if (!m_unsettled.contains(change.room))
            continue;
        RoomCheckResult &result = m_results[change.room];
        if (change.kind == RosterChange::Kind::RoomJoined) {
            // The roster has already taken in this presence, so the bot's own entry holds the role
            // and affiliation the room gave it.
            const RoomOccupant bot = m_roster.occupant(change.room, m_roster.botNick(change.room));
            result.state = RoomCheckResult::State::Joined;
            result.role = bot.role;
            result.affiliation = bot.affiliation;
            settle(change.room);
        } else if (change.kind == RosterChange::Kind::JoinRefused) {
            result.state = RoomCheckResult::State::Refused;
            result.condition = change.condition;
            settle(change.room);
        }
    }
}

void RoomCheck::settle(const QString &room)
{
    m_unsettled.removeAll(room);
    // m_finished keeps the signal to one emission, however often a room is settled.
    if (m_unsettled.isEmpty() && !m_finished) {
        m_finished = true;
        m_deadline.stop();
        emit finished();
    }
}
