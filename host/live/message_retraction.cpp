/*
 * Takes messages back from rooms by sending each room a moderation IQ in the protocol version that
 * room said it offers. roomJoined asks the room, and handleInfo or handleAnswer passes the result
 * to offerLearnt. Until then retract holds requests in m_waiting; afterwards it sends them or,
 * without an offer, drops them. A sent request stays in m_inFlight under its IQ id until an
 * answer, the outlet's unsent handler or connectionLost removes it and reports the outcome to
 * m_output.
 */
#include "host/live/message_retraction.h"

#include "host/live/xmpp_names.h"

#include <QXmppDiscoveryIq.h>
#include <QXmppIq.h>

#include <QXmlStreamWriter>

namespace {

const QString moderation0 = QStringLiteral("urn:xmpp:message-moderate:0");
const QString moderation1 = QStringLiteral("urn:xmpp:message-moderate:1");
// Waiting for a room to say what it offers, at most this many retractions are held.
constexpr int waitingPerRoom = 100;

// The request to retract one message, in the version of the protocol the room offers.
class ModerationIq : public QXmppIq {
public:
    ModerationIq(const QString &room, const QString &stanzaId, const QString &reason, bool version1)
        : QXmppIq(QXmppIq::Set)
        , m_stanzaId(stanzaId)
        , m_reason(reason)
        , m_version1(version1)
    {
        setTo(room);
    }

protected:
    void toXmlElementFromChild(QXmlStreamWriter *writer) const override
    {
        // Version 1 puts the message id on `moderate` itself, directly inside the IQ. Version 0
        // puts it on an outer `apply-to` element and nests `moderate` in that, so the two forms
        // share only what writeRetract writes.
        if (m_version1) {
            writer->writeStartElement(QStringLiteral("moderate"));
            writer->writeDefaultNamespace(moderation1);
            writer->writeAttribute(QStringLiteral("id"), m_stanzaId);
            writeRetract(writer, QStringLiteral("urn:xmpp:message-retract:1"));
            writer->writeEndElement();
            return;
        }
        writer->writeStartElement(QStringLiteral("apply-to"));
        writer->writeDefaultNamespace(QStringLiteral("urn:xmpp:fasten:0"));
        writer->writeAttribute(QStringLiteral("id"), m_stanzaId);
        writer->writeStartElement(QStringLiteral("moderate"));
        writer->writeDefaultNamespace(moderation0);
        writeRetract(writer, QStringLiteral("urn:xmpp:message-retract:0"));
        writer->writeEndElement();
        writer->writeEndElement();
    }

private:
    void writeRetract(QXmlStreamWriter *writer, const QString &retractNamespace) const
    {
        writer->writeStartElement(QStringLiteral("retract"));
        writer->writeDefaultNamespace(retractNamespace);
        writer->writeEndElement();
        // `reason` is written after `retract` is closed, so it is its sibling and falls in the
        // namespace of the enclosing `moderate`, which differs between the versions.
        if (!m_reason.isEmpty())
            writer->writeTextElement(QStringLiteral("reason"), m_reason);
    }

    QString m_stanzaId;
    QString m_reason;
    bool m_version1;
};

} // namespace

MessageRetraction::MessageRetraction(const RetractionSettings &settings, LiveOutput &output,
                                     StanzaOutlet &outlet)
    : m_settings(settings)
    , m_output(output)
    , m_outlet(outlet)
{}

void MessageRetraction::roomJoined(const QString &room)
{
    if (m_settings.when == RetractionSettings::When::Never)
        return;
    QXmppDiscoveryIq question;
    question.setType(QXmppIq::Get);
    question.setQueryType(QXmppDiscoveryIq::InfoQuery);
    question.setTo(room);
    // Nothing is recorded for a question that did not go out. Marked as Asking, the room would
    // collect retractions for an answer that cannot come.
    if (!m_outlet.send(question, OutgoingKind::Retraction))
        return;
    m_offers.insert(room, Offer::Asking);
    m_questions.insert(question.id(), room);
}

void MessageRetraction::messageSeen(const StampedMessage &message)
{
    // A ban's clean-up finds messages by the sender's real address and retracts them by stanza id,
    // so a message lacking either is of no use later.
    if (m_settings.recentMinutes <= 0 || message.stanzaId.isEmpty() || message.jid.isEmpty())
        return;
    std::deque<StampedMessage> &recent = m_recent[message.room];
    recent.push_back(message);
    // The window is measured from this message's arrival, not from the clock: with recentMinutes
    // 10, a message of 12:30 pushes out those from before 12:20.
    const QDateTime oldest = message.arrived.addSecs(-60 * qint64(m_settings.recentMinutes));
    // New messages go in at the back, so the front is the oldest and both limits trim there. With
    // recentPerRoom at 500, the 501st message removes the first.
    while (!recent.empty() &&
           (recent.size() > size_t(recentPerRoom) || recent.front().arrived < oldest))
        recent.pop_front();
}

void MessageRetraction::kicked(const StampedMessage &message, const QString &reason, bool banned)
{
    if (m_settings.when == RetractionSettings::When::Never)
        return;
    // The offending message goes for a kick and a ban alike; only what follows is limited to bans
    // with a known address.
    if (!message.stanzaId.isEmpty())
        retract({message.room, message.nick, message.stanzaId, reason});
    if (!banned || message.jid.isEmpty())
        return;
    const auto recent = m_recent.find(message.room);
    if (recent == m_recent.end())
        return;
    // The age is checked again because m_recent is trimmed only when a message is added, so after
    // a quiet spell it can still hold older ones.
    const QDateTime oldest = message.arrived.addSecs(-60 * qint64(m_settings.recentMinutes));
    for (auto earlier = recent->begin(); earlier != recent->end();) {
        // The address decides, not the nick, so messages sent under another nick are found too.
        // The offending message is skipped because it was dealt with above, and a handled entry is
        // erased so that a later ban does not request it again.
        if (earlier->jid == message.jid && earlier->stanzaId != message.stanzaId &&
            earlier->arrived >= oldest) {
            retract({earlier->room, earlier->nick, earlier->stanzaId, reason});
            earlier = recent->erase(earlier);
        } else {
            ++earlier;
        }
    }
}

void MessageRetraction::warned(const StampedMessage &message, const QString &reason)
{
    if (m_settings.when == RetractionSettings::When::Offences && !message.stanzaId.isEmpty())
        retract({message.room, message.nick, message.stanzaId, reason});
}

void MessageRetraction::retract(const Retraction &retraction)
{
    // A room never asked counts as None, and its retraction is dropped without a report.
    const Offer offer = m_offers.value(retraction.room, Offer::None);
    if (offer == Offer::Asking) {
        QList<Retraction> &waiting = m_waiting[retraction.room];
        if (waiting.size() < waitingPerRoom)
            waiting.append(retraction);
        else
            m_output.refused(retraction.room, retraction.nick,
                             QStringLiteral("too many waiting for the room's answer"),
                             QLatin1String(retractionAction));
    } else if (offer != Offer::None) {
        send(retraction, offer);
    }
}

void MessageRetraction::send(const Retraction &retraction, Offer version)
{
    const ModerationIq request(retraction.room, retraction.stanzaId, retraction.reason,
                               version == Offer::Version1);
    const QString id = request.id();
    // Runs if the outlet gives the request up after accepting it. connectionLost may have reported
    // and cleared the entry already, so a missing id means there is nothing left to say.
    const auto unsent = [this, id](Unsent why) {
        const auto found = m_inFlight.find(id);
        if (found == m_inFlight.end())
            return;
        m_output.refused(found->room, found->nick,
                         why == Unsent::Dropped ? QStringLiteral("the output queue was full")
                                                : QStringLiteral("the connection was lost first"),
                         QLatin1String(retractionAction));
        m_inFlight.erase(found);
    };
    // Entered before sending, so that the handler finds the entry even if it is called before send
    // returns.
    m_inFlight.insert(id, retraction);
    if (!m_outlet.send(request, OutgoingKind::Retraction, unsent)) {
        m_inFlight.remove(id);
        m_output.refused(retraction.room, retraction.nick, QStringLiteral("not connected"),
                         QLatin1String(retractionAction));
    }
}

void MessageRetraction::handleInfo(const QXmppDiscoveryIq &info)
{
    // take both recognises the answer and closes the question; an id not asked from here gives an
    // empty room and is ignored.
    const QString room = m_questions.take(info.id());
    if (room.isEmpty())
        return;
    const QStringList features = info.features();
    // A room that lists both versions gets version 1. An error counts as no offer, whatever
    // features it carries.
    if (info.type() == QXmppIq::Result && features.contains(moderation1))
        offerLearnt(room, Offer::Version1);
    else if (info.type() == QXmppIq::Result && features.contains(moderation0))
        offerLearnt(room, Offer::Version0);
    else
        offerLearnt(room, Offer::None);
}

bool MessageRetraction::handleAnswer(const QXmppIq &iq)
{
    // The features are not looked at here, so a discovery result has to reach handleInfo first,
    // which removes its id from m_questions.
    if (m_questions.contains(iq.id())) {
        // A room that cannot say what it offers is taken to offer no moderation.
        offerLearnt(m_questions.take(iq.id()), Offer::None);
        return true;
    }
    const auto found = m_inFlight.find(iq.id());
    if (found == m_inFlight.end())
        return false;
    // Copied because erasing the entry invalidates `found`, while the report still needs its
    // fields.
    const Retraction retraction = *found;
    m_inFlight.erase(found);
    if (iq.type() == QXmppIq::Result)
        m_output.retracted(retraction.room, retraction.nick, retraction.stanzaId);
    else
        m_output.refused(retraction.room, retraction.nick, conditionName(iq.error()),
                         QLatin1String(retractionAction));
    return true;
}

void MessageRetraction::offerLearnt(const QString &room, Offer offer)
{
    m_offers.insert(room, offer);
    const QList<Retraction> waiting = m_waiting.take(room);
    // The held retractions are dropped here without a refusal for each; the one report per room
    // stands for them. m_reportedUnavailable outlives a lost connection, so joining again does not
    // repeat it.
    if (offer == Offer::None) {
        if (!m_reportedUnavailable.contains(room)) {
            m_reportedUnavailable.insert(room);
            m_output.retractionUnavailable(room);
        }
        return;
    }
    for (const Retraction &retraction : waiting)
        send(retraction, offer);
}

void MessageRetraction::connectionLost()
{
    // Both requests already sent and those still held for a room's answer are reported as refused.
    QList<Retraction> undone = m_inFlight.values();
    for (const QList<Retraction> &waiting : qAsConst(m_waiting))
        undone += waiting;
    for (const Retraction &retraction : qAsConst(undone))
        m_output.refused(retraction.room, retraction.nick,
                         QStringLiteral("the connection was lost first"),
                         QLatin1String(retractionAction));
    // With m_offers empty, no room counts as offering moderation until roomJoined has asked again.
    // m_recent is kept, so a ban after reconnecting can still reach earlier messages.
    m_questions.clear();
    m_waiting.clear();
    m_inFlight.clear();
    m_offers.clear();
}
