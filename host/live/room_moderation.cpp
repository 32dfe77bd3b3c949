/*
 * Carries out kicks and timed bans as room administration requests and takes the bans back when
 * their term ends. Each request is filed under its IQ id until it is answered, refused, dropped
 * unsent or cut off by a lost connection, and each of these ends has its own path. The lifts are
 * the lasting state: one is saved before its ban goes out, and a single timer works through them.
 * After a join the room's ban list is compared with them, and bans that are missing are set again.
 * What is in flight dies with the connection, while the lifts stay.
 */
#include "host/live/room_moderation.h"

#include "host/io/console.h"
#include "host/live/xmpp_names.h"

#include <QXmppMucIq.h>

#include <QDateTime>
#include <QDomElement>

#include <algorithm>
#include <optional>

namespace {

// Far-off lifts are looked at again after this long, so that a long wait neither
// overflows a timer nor misses a change of the wall clock by much.
constexpr qint64 maxLiftWaitMs = 10 * 60 * 1000;

// The line feed keeps the two parts apart: "a" with "bc" and "ab" with "c" give different keys.
// Case counts, as the key is compared as written.
QString liftKey(const QString &room, const QString &jid) { return room + QLatin1Char('\n') + jid; }

} // namespace

QString bannedAgainReason(const QDateTime &until)
{
    return QStringLiteral("timed ban in force until ") + until.toUTC().toString(Qt::ISODateWithMs);
}

bool ModerationAnswers::handleStanza(const QDomElement &stanza)
{
    return stanza.tagName() == QLatin1String("iq") && m_moderation.handleAnswer(stanza);
}

OutgoingKind RoomModeration::kindOf(RequestKind kind)
{
    // The check of the list and the renewed ban travel as the same kind as a ban; Lift leaves the
    // switch for the last line.
    switch (kind) {
    case RequestKind::Kick:
        return OutgoingKind::Kick;
    case RequestKind::Ban:
    case RequestKind::BanCheck:
    case RequestKind::BanAgain:
        return OutgoingKind::Ban;
    case RequestKind::Lift:
        break;
    }
    return OutgoingKind::Lift;
}

QString RoomModeration::target(const Request &request)
{
    // Names the request in console notes. Lifts and renewed bans are filed without a nick, so they
    // are named by address.
    switch (request.kind) {
    case RequestKind::Kick:
    case RequestKind::Ban:
        return request.nick;
    case RequestKind::BanCheck:
        return QStringLiteral("the check of the timed bans");
    case RequestKind::Lift:
    case RequestKind::BanAgain:
        break;
    }
    return request.jid;
}

RoomModeration::RoomModeration(const RoomRoster &roster, LiftState &lifts, LiveOutput &output,
                               StanzaOutlet &outlet, QObject *parent)
    : QObject(parent)
    , m_roster(roster)
    , m_lifts(lifts)
    , m_output(output)
    , m_outlet(outlet)
    , m_configuration(output, outlet)
{
    m_liftTimer.setSingleShot(true);
    connect(&m_liftTimer, &QTimer::timeout, this, &RoomModeration::liftDueBans);
}

void RoomModeration::carryOut(const KickStanza &kick)
{
    // Text that is empty or no number gives 0, which means a plain kick.
    const qint64 banSeconds = kick.seconds.toLongLong();
    const RoomOccupant occupant = m_roster.occupant(kick.room, kick.nick);
    // A ban is set on an address, not on a nick, so without the real address a kick is all that
    // can be done.
    if (banSeconds > 0 && occupant.realJid.isEmpty()) {
        console().note(QStringLiteral("the real address of ") + kick.nick + QStringLiteral(" in ") +
                       kick.room +
                       QStringLiteral(" is not known (the room does not show it to the bot): "
                                      "kicking instead of a ban of ") +
                       kick.seconds + QStringLiteral(" s"));
    } else if (banSeconds > 0) {
        // True means that the lift is recorded, not that the room has agreed to the ban. The kick
        // below is the way out when saving failed.
        if (sendBan(kick, occupant, banSeconds))
            return;
        console().note(QStringLiteral("kicking ") + kick.nick +
                       QStringLiteral(" instead of banning: the ban could not be recorded"));
    }
    sendKick(kick);
}

bool RoomModeration::sendBan(const KickStanza &kick, const RoomOccupant &occupant,
                             qint64 banSeconds)
{
    PendingLift lift;
    lift.room = kick.room;
    lift.jid = occupant.realJid;
    // What the lift will give back: a member becomes a member again, everyone else ends with no
    // affiliation.
    lift.affiliation = occupant.affiliation == QXmppMucItem::MemberAffiliation
                           ? QStringLiteral("member")
                           : QStringLiteral("none");
    // The term runs from now, not from the room's answer: 3600 seconds ordered at 12:00 end at
    // 13:00 UTC.
    lift.until = QDateTime::currentDateTimeUtc().addSecs(banSeconds);
    const PendingLift *earlier = m_lifts.find(lift.room, lift.jid);
    // Copied, because the pointer leads into m_lifts, which the next line changes.
    const std::optional<PendingLift> earlierLift =
        earlier ? std::optional<PendingLift>(*earlier) : std::nullopt;
    m_lifts.add(lift);
    // The lift is on disk before the ban goes out, or there is no ban at all; an earlier
    // ban of the same address still stands, and its lift with it.
    if (!saveLifts()) {
        // Puts the list in memory back as it was. If a lift for 13:00 had just been replaced by
        // one for 14:00, the one for 13:00 returns.
        m_lifts.remove(lift.room, lift.jid);
        if (earlierLift)
            m_lifts.add(*earlierLift);
        return false;
    }
    QXmppMucItem item;
    item.setReason(kick.reason);
    item.setJid(lift.jid);
    item.setAffiliation(QXmppMucItem::OutcastAffiliation);
    Request request{RequestKind::Ban, kick.room, kick.nick, lift.jid};
    // The request carries the new lift and the one it replaced, so that a refusal can restore the
    // earlier state.
    request.lift = lift;
    request.earlierLift = earlierLift;
    const QString id = send(request, item);
    // Remembers which ban of this address is the newest. The answer to an older one still in
    // flight is then known to be superseded.
    if (!id.isEmpty())
        m_latestBans.insert(liftKey(lift.room, lift.jid), id);
    // The new term may end before the one the timer is waiting for.
    scheduleNextLift();
    return true;
}

void RoomModeration::sendKick(const KickStanza &kick)
{
    QXmppMucItem item;
    item.setReason(kick.reason);
    item.setNick(kick.nick);
    // Taking the role away puts the occupant out of the room but leaves the affiliation alone, so
    // this does not keep anyone from coming back.
    item.setRole(QXmppMucItem::NoRole);
    send({RequestKind::Kick, kick.room, kick.nick, QString()}, item);
}

void RoomModeration::roomJoined(const QString &room, bool created)
{
    if (created)
        m_configuration.makePersistent(room);
    // Needed for a new room too: it starts with an empty ban list, and timed bans still running
    // for it have to be put back.
    checkBans(room);
}

void RoomModeration::checkBans(const QString &room)
{
    // A lift that is due, or on its way, needs no ban.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // The request takes along copies of the lifts as they stand now, so that the answer can be
    // compared with the state at the time of asking.
    Request check{RequestKind::BanCheck, room};
    for (const PendingLift &lift : m_lifts.lifts()) {
        if (lift.room.compare(room, Qt::CaseInsensitive) == 0 && lift.until > now &&
            !m_liftsInFlight.contains(liftKey(lift.room, lift.jid)))
            check.checked << lift;
    }
    if (check.checked.isEmpty())
        return;
    // A get with nothing but the outcast affiliation asks the room for its whole list of banned
    // addresses.
    QXmppMucItem outcasts;
    outcasts.setAffiliation(QXmppMucItem::OutcastAffiliation);
    send(check, outcasts, QXmppIq::Get);
}

void RoomModeration::banAgainWhereGone(const Request &check, const QList<QXmppMucItem> &outcasts)
{
    QSet<QString> banned;
    // Both sides are compared in lower case, so a different spelling of an address does not lead
    // to a second ban.
    for (const QXmppMucItem &item : outcasts)
        banned.insert(item.jid().toLower());
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (const PendingLift &checked : check.checked) {
        // Lifted, due, on its way or banned anew meanwhile: nothing to put back.
        const PendingLift *lift = m_lifts.find(checked.room, checked.jid);
        // The end of the term tells whether it is still the same ban: if 13:00 was checked and
        // 14:00 is found now, a newer ban has taken over and has sent its own request.
        if (!lift || lift->until != checked.until || lift->until <= now ||
            m_liftsInFlight.contains(liftKey(lift->room, lift->jid)) ||
            banned.contains(lift->jid.toLower()))
            continue;
        sendBanAgain(*lift);
    }
}

void RoomModeration::sendBanAgain(const PendingLift &lift)
{
    // Neither the lifts nor the timer are touched, since the entry for this ban exists already and
    // keeps its term.
    QXmppMucItem item;
    item.setReason(bannedAgainReason(lift.until));
    item.setJid(lift.jid);
    item.setAffiliation(QXmppMucItem::OutcastAffiliation);
    Request request{RequestKind::BanAgain, lift.room, QString(), lift.jid};
    request.lift = lift;
    send(request, item);
}

QString RoomModeration::send(const Request &request, const QXmppMucItem &item, QXmppIq::Type type)
{
    QXmppMucAdminIq iq;
    iq.setType(type);
    iq.setTo(request.room);
    iq.setItems({item});
    const QString id = iq.id();
    const auto unsent = [this, id](Unsent why) { notSent(id, why); };
    // Filed before sending, because notSent() finds the request by this id.
    m_requests.insert(id, request);
    if (!m_outlet.send(iq, kindOf(request.kind), unsent)) {
        // With the entry gone, a later notSent() for this id does nothing. The empty id returned
        // below keeps sendBan() from recording it as the latest ban.
        m_requests.remove(id);
        console().note(QStringLiteral("not connected: nothing was sent for ") + target(request) +
                       QStringLiteral(" in ") + request.room);
        return QString();
    }
    return id;
}

void RoomModeration::notSent(const QString &id, Unsent why)
{
    // An id no longer on file was answered or cleared in the meantime, so there is nothing to
    // report.
    const auto found = m_requests.find(id);
    if (found == m_requests.end())
        return;
    const Request request = found.value();
    m_requests.erase(found);
    // No longer on its way, so liftDueBans() and liftNow() may send it again.
    if (request.kind == RequestKind::Lift)
        m_liftsInFlight.remove(liftKey(request.room, request.jid));
    // A lost ban keeps its lift on record. If the term is still running when the room is joined
    // again, checkBans() finds the ban missing from the room's list and it is sent then.
    if (why == Unsent::Lost) {
        console().note(QStringLiteral("the connection closed before it went out: nothing was "
                                      "sent for ") +
                       target(request) + QStringLiteral(" in ") + request.room);
        return;
    }
    console().note(QStringLiteral("the output queue is full: nothing was sent for ") +
                   target(request) + QStringLiteral(" in ") + request.room);
    if (request.kind == RequestKind::Ban)
        banRefused(request);
}

bool RoomModeration::handleAnswer(const QDomElement &iq)
{
    const QString type = iq.attribute(QStringLiteral("type"));
    if (type != QLatin1String("result") && type != QLatin1String("error"))
        return false;
    const auto found = m_requests.find(iq.attribute(QStringLiteral("id")));
    // An id unknown here may belong to a request for the room's configuration, which keeps its own
    // table.
    if (found == m_requests.end())
        return m_configuration.handleAnswer(iq);
    Request request = found.value();
    m_requests.erase(found);
    const QString key = liftKey(request.room, request.jid);
    if (request.kind == RequestKind::Lift)
        m_liftsInFlight.remove(key);
    if (request.kind == RequestKind::Ban) {
        // With bans a and b sent for one address, the answer to a finds b as the latest: a is
        // superseded and the entry for b stays. The answer to b then clears it.
        request.superseded = m_latestBans.value(key) != iq.attribute(QStringLiteral("id"));
        if (!request.superseded)
            m_latestBans.remove(key);
    }
    answered(request, iq);
    return true;
}

void RoomModeration::answered(const Request &request, const QDomElement &iq)
{
    QXmppMucAdminIq answer;
    answer.parse(iq);
    if (answer.type() == QXmppIq::Error)
        return refused(request, conditionName(answer.error()));
    switch (request.kind) {
    case RequestKind::Lift:
        m_lifts.remove(request.room, request.jid);
        saveLifts();
        m_output.lifted(request.room, request.jid);
        break;
    case RequestKind::BanCheck:
        // The items of this answer are the room's banned addresses. An empty list means that every
        // checked ban still in force is sent again.
        banAgainWhereGone(request, answer.items());
        break;
    case RequestKind::BanAgain:
        m_output.bannedAgain(request.room, request.jid, request.lift.until);
        break;
    // Nothing is left to do: the lift of an accepted ban was saved before the ban went out.
    case RequestKind::Kick:
    case RequestKind::Ban:
        break;
    }
}

void RoomModeration::refused(const Request &request, const QString &condition)
{
    switch (request.kind) {
    case RequestKind::Kick:
        m_output.refused(request.room, request.nick, condition, QStringLiteral("kick"));
        break;
    case RequestKind::Ban:
        banRefused(request);
        m_output.refused(request.room, request.nick, condition, QStringLiteral("ban"));
        break;
    case RequestKind::Lift:
        // Kept, and tried again at the next login.
        m_output.refused(request.room, request.jid, condition, QStringLiteral("lift of the ban"));
        break;
    case RequestKind::BanCheck:
        m_output.refused(request.room, QString(), condition,
                         QStringLiteral("check of the timed bans"));
        break;
    case RequestKind::BanAgain:
        // The lift is kept: it gives back the affiliation when the term ends all the same.
        m_output.refused(request.room, request.jid, condition, QStringLiteral("renewed ban"));
        break;
    }
}

void RoomModeration::banRefused(const Request &request)
{
    // A later ban of the same address has taken the lift over, and it stands or falls
    // with that ban; should that one be refused too, what this ban replaced comes back.
    if (request.superseded) {
        // Say ban a, which replaced nothing, runs to 13:00 and ban b, which replaced it, to 14:00.
        // If a is refused, b still holds a's lift as the earlier one, and that is now swapped for
        // none. Should b be refused as well, the entry is removed and the 13:00 lift does not
        // return for a ban that never took effect.
        const auto later = m_requests.find(m_latestBans.value(liftKey(request.room, request.jid)));
        if (later != m_requests.end())
            later->earlierLift = request.earlierLift;
        return;
    }
    // Not banned by this request: nothing to lift for it, but a ban in force before it
    // stands, with its own term.
    if (request.earlierLift)
        m_lifts.add(*request.earlierLift);
    else
        m_lifts.remove(request.room, request.jid);
    saveLifts();
    // The timer may be waiting for the entry just removed, or the restored one may fall due
    // sooner.
    scheduleNextLift();
}

void RoomModeration::liftDueBans()
{
    m_liftTimer.stop();
    if (m_outlet.isOpen()) {
        const QDateTime now = QDateTime::currentDateTimeUtc();
        // A list held here keeps the loop independent of changes to m_lifts while the lifts are
        // being sent.
        const QList<PendingLift> lifts = m_lifts.lifts();
        for (const PendingLift &lift : lifts) {
            // A lift still waiting for its answer is not sent a second time.
            if (lift.until <= now && !m_liftsInFlight.contains(liftKey(lift.room, lift.jid)))
                sendLift(lift);
        }
    }
    scheduleNextLift();
}

bool RoomModeration::liftNow(const QString &room, const QString &jid)
{
    // The term plays no part here. True means that a timed ban is on record, even if its lift is
    // already on its way; it does not tell what the room will answer.
    const PendingLift *lift = m_lifts.find(room, jid);
    if (lift == nullptr)
        return false;
    if (!m_liftsInFlight.contains(liftKey(room, jid)))
        sendLift(*lift);
    return true;
}

void RoomModeration::sendLift(const PendingLift &lift)
{
    QXmppMucItem item;
    item.setJid(lift.jid);
    // Any affiliation other than outcast ends the ban; this one also returns the membership that
    // the ban replaced.
    item.setAffiliation(lift.affiliation == QLatin1String("member")
                            ? QXmppMucItem::MemberAffiliation
                            : QXmppMucItem::NoAffiliation);
    // Marked before sending, so that notSent() has a mark to clear if the lift does not go out.
    m_liftsInFlight.insert(liftKey(lift.room, lift.jid));
    send({RequestKind::Lift, lift.room, QString(), lift.jid}, item);
}

void RoomModeration::connectionLost()
{
    // Answers to these ids will not come over a new connection. The recorded lifts are left alone,
    // and clearing the marks makes them free to be sent again.
    m_requests.clear();
    m_liftsInFlight.clear();
    m_latestBans.clear();
    m_configuration.connectionLost();
}

void RoomModeration::scheduleNextLift()
{
    // Lifts that fall due while the connection is down (or the bot is stopping) wait for
    // the next login.
    if (!m_outlet.isOpen())
        return;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Minus one stands for no lift found yet, as 0 is a real wait for one that is already due.
    qint64 wait = -1;
    for (const PendingLift &lift : m_lifts.lifts()) {
        // A due lift that waits for its answer would give a wait of 0 each time, and the timer
        // would fire over and over until the room replied.
        if (m_liftsInFlight.contains(liftKey(lift.room, lift.jid)))
            continue;
        // An overdue lift counts as 0: one due 5 seconds ago would otherwise give -5000 and be
        // taken for no lift at all.
        const qint64 left = std::max<qint64>(0, now.msecsTo(lift.until));
        if (wait < 0 || left < wait)
            wait = left;
    }
    // The cap splits a long wait into steps. A lift 30 days off is 2,592,000,000 ms away, more
    // than an int holds; the timer starts with 600,000 ms, liftDueBans() finds nothing due and the
    // wait is worked out afresh.
    if (wait >= 0)
        m_liftTimer.start(static_cast<int>(std::min(wait, maxLiftWaitMs)));
}

bool RoomModeration::saveLifts()
{
    QString error;
    // Only sendBan() acts on the result, since a ban must not go out without its saved lift. After
    // a failure elsewhere the list in memory is ahead of the saved one until a later save
    // succeeds.
    if (m_lifts.save(&error))
        return true;
    console().note(error);
    return false;
}
