/*
 * Reads a room's message archive page by page, after finding out who has a standing in the room.
 * The steps run in order: ask for the room's features, join to see who is present, read the owner,
 * admin and member lists, then fetch pages until the archive ends. handleStanza drives this by
 * matching each IQ answer to its question through m_waiting, and one timer watches over whatever
 * is open. People and notes are collected on the way and told once, before the first archived
 * message. A run ends with either finished or failed, and leaving the room is a separate call.
 */
#include "host/live/room_archive.h"

#include "host/live/room_messages.h"
#include "host/live/xmpp_names.h"

#include <QXmppClient.h>
#include <QXmppConfiguration.h>
#include <QXmppDiscoveryIq.h>
#include <QXmppElement.h>
#include <QXmppMessage.h>
#include <QXmppMucIq.h>
#include <QXmppPresence.h>
#include <QXmppUtils.h>

#include <QUuid>
#include <QXmlStreamWriter>

namespace {

const QString mamNamespace = QStringLiteral("urn:xmpp:mam:2");
const QString resultSetNamespace = QStringLiteral("http://jabber.org/protocol/rsm");
const QString mucNamespace = QStringLiteral("http://jabber.org/protocol/muc");

// One page of the archive: the messages after `after` (from the start when empty),
// within the period.
class ArchiveQueryIq : public QXmppIq {
public:
    ArchiveQueryIq(const RoomArchive::Request &request, const QString &queryId,
                   const QString &after)
        : QXmppIq(QXmppIq::Set)
        , m_since(request.since)
        , m_until(request.until)
        , m_queryId(queryId)
        , m_after(after)
    {
        setTo(request.room);
    }

protected:
    void toXmlElementFromChild(QXmlStreamWriter *writer) const override
    {
        writer->writeStartElement(QStringLiteral("query"));
        writer->writeDefaultNamespace(mamNamespace);
        writer->writeAttribute(QStringLiteral("queryid"), m_queryId);
        // The form is sent only when the period has a bound, and each bound only if it is valid,
        // so either end can stay open.
        if (m_since.isValid() || m_until.isValid()) {
            writer->writeStartElement(QStringLiteral("x"));
            writer->writeDefaultNamespace(QStringLiteral("jabber:x:data"));
            writer->writeAttribute(QStringLiteral("type"), QStringLiteral("submit"));
            writeField(writer, QStringLiteral("FORM_TYPE"), mamNamespace, true);
            if (m_since.isValid())
                writeField(writer, QStringLiteral("start"), QXmppUtils::datetimeToString(m_since));
            if (m_until.isValid())
                writeField(writer, QStringLiteral("end"), QXmppUtils::datetimeToString(m_until));
            writer->writeEndElement();
        }
        writer->writeStartElement(QStringLiteral("set"));
        writer->writeDefaultNamespace(resultSetNamespace);
        writer->writeTextElement(QStringLiteral("max"), QString::number(RoomArchive::pageSize));
        // Without `after` the room starts at the beginning of the period, which is how the first
        // page is asked for.
        if (!m_after.isEmpty())
            writer->writeTextElement(QStringLiteral("after"), m_after);
        writer->writeEndElement();
        writer->writeEndElement();
    }

private:
    static void writeField(QXmlStreamWriter *writer, const QString &name, const QString &value,
                           bool hidden = false)
    {
        writer->writeStartElement(QStringLiteral("field"));
        writer->writeAttribute(QStringLiteral("var"), name);
        if (hidden)
            writer->writeAttribute(QStringLiteral("type"), QStringLiteral("hidden"));
        writer->writeTextElement(QStringLiteral("value"), value);
        writer->writeEndElement();
    }

    QDateTime m_since;
    QDateTime m_until;
    QString m_queryId;
    QString m_after;
};

// Compares the namespace as well as the name, since other extensions may use the same element
// names. When nothing matches the result is a null element, on which further lookups give null or
// empty values, so callers can chain them unchecked.
QDomElement child(const QDomElement &parent, const QString &name, const QString &space)
{
    for (QDomElement element = parent.firstChildElement(name); !element.isNull();
         element = element.nextSiblingElement(name)) {
        if (element.namespaceURI() == space)
            return element;
    }
    return QDomElement();
}

QString errorCondition(const QDomElement &stanza)
{
    QXmppIq iq;
    iq.parse(stanza);
    return conditionName(iq.error());
}

} // namespace

RoomArchive::RoomArchive(const Request &request)
    : m_request(request)
{
    m_answerTimer.setSingleShot(true);
    m_answerTimer.setInterval(answerTimeoutMs);
    connect(&m_answerTimer, &QTimer::timeout, this, [this] {
        // Silence on the join costs only the knowledge of who is present, so the run goes on; at
        // the other steps it ends the run.
        if (m_step == Step::Joining)
            onJoinTimeout();
        else
            fail(QStringLiteral("no answer from ") + m_request.room +
                 QStringLiteral(" within %1 s").arg(answerTimeoutMs / 1000));
    });
}

void RoomArchive::start()
{
    // No step leads back to Idle, so an object makes one run and a second call does nothing.
    if (m_step != Step::Idle)
        return;
    m_step = Step::Features;
    QXmppDiscoveryIq question;
    question.setType(QXmppIq::Get);
    question.setQueryType(QXmppDiscoveryIq::InfoQuery);
    question.setTo(m_request.room);
    send(question, Answer::Features);
}

void RoomArchive::leave()
{
    // m_joined is set only once the room has confirmed the bot's own presence, and is cleared
    // here, so a second call sends nothing.
    if (!m_joined)
        return;
    m_joined = false;
    QXmppPresence farewell(QXmppPresence::Unavailable);
    farewell.setTo(m_request.room + QLatin1Char('/') + m_request.nick);
    client()->sendPacket(farewell);
}

// Each question restarts the shared timer, so the time runs from the latest one sent. The id is
// returned for askForLists, which has to tell its answers apart.
QString RoomArchive::send(QXmppIq &iq, Answer kind)
{
    m_waiting.insert(iq.id(), kind);
    m_answerTimer.start();
    client()->sendPacket(iq);
    return iq.id();
}

bool RoomArchive::handleStanza(const QDomElement &stanza)
{
    const QString from = stanza.attribute(QStringLiteral("from"));
    // The sender is lower-cased before the comparison, so m_request.room has to be a bare address
    // in lower case or no stanza will match.
    const QString fromRoom = QXmppUtils::jidToBareJid(from).toLower();
    if (fromRoom != m_request.room)
        return false;
    const QString name = stanza.tagName();
    if (name == QLatin1String("iq")) {
        const auto waiting = m_waiting.find(stanza.attribute(QStringLiteral("id")));
        const QString type = stanza.attribute(QStringLiteral("type"));
        // An answer must carry the id of an open question and come from the room itself. An IQ
        // from an occupant (room/nick) is left to others, even with a matching id.
        if (waiting == m_waiting.end() || !QXmppUtils::jidToResource(from).isEmpty() ||
            (type != QLatin1String("result") && type != QLatin1String("error")))
            return false;
        const Answer kind = *waiting;
        // Closed before the answer is handled, because handling it may send the next question and
        // start the timer again; stopping the timer afterwards would leave that question
        // unwatched.
        m_waiting.erase(waiting);
        // Each question still open has its full time from here.
        if (m_waiting.isEmpty())
            m_answerTimer.stop();
        else
            m_answerTimer.start();
        handleAnswer(stanza, kind);
        return true;
    }
    if (name == QLatin1String("presence")) {
        // Presences from the room are taken in at the other steps too, but only those during the
        // join are read.
        if (m_step == Step::Joining)
            onPresence(stanza);
        return true;
    }
    if (name == QLatin1String("message")) {
        const QDomElement result = child(stanza, QStringLiteral("result"), mamNamespace);
        // The query id ties a result to this run, and the sender must be the room's bare address,
        // so an occupant's message is not taken for an archived one.
        if (m_step == Step::Pages && from.toLower() == m_request.room &&
            result.attribute(QStringLiteral("queryid")) == m_queryId)
            onArchivedMessage(result);
        // The room's live traffic while the bot is in for its roster is no part of the archive.
        return true;
    }
    return false;
}

void RoomArchive::handleAnswer(const QDomElement &iq, Answer kind)
{
    // After a failure, answers to questions still open, such as the other lists, are consumed
    // without effect.
    if (m_step == Step::Done)
        return;
    switch (kind) {
    case Answer::Features:
        onFeatures(iq);
        break;
    case Answer::List:
        onList(iq);
        break;
    case Answer::Page:
        onPage(iq);
        break;
    }
}

void RoomArchive::onFeatures(const QDomElement &iq)
{
    if (iq.attribute(QStringLiteral("type")) == QLatin1String("error")) {
        const QString condition = errorCondition(iq);
        fail(condition == QLatin1String("item-not-found")
                 ? QStringLiteral("there is no room ") + m_request.room
                 : QStringLiteral("the room ") + m_request.room +
                       QStringLiteral(" does not say what it is: ") + condition);
        return;
    }
    QXmppDiscoveryIq info;
    info.parse(iq);
    // Checked before joining, so a room without an archive is never entered.
    if (!info.features().contains(mamNamespace)) {
        fail(QStringLiteral("the room ") + m_request.room +
             QStringLiteral(" keeps no message archive (it offers no ") + mamNamespace +
             QLatin1Char(')'));
        return;
    }
    join();
}

void RoomArchive::join()
{
    m_step = Step::Joining;
    QXmppElement history;
    history.setTagName(QStringLiteral("history"));
    // No history is wanted with the join; the messages are to come from the archive alone.
    history.setAttribute(QStringLiteral("maxstanzas"), QStringLiteral("0"));
    QXmppElement muc;
    muc.setTagName(QStringLiteral("x"));
    muc.setAttribute(QStringLiteral("xmlns"), mucNamespace);
    muc.appendChild(history);
    if (!m_request.password.isEmpty()) {
        QXmppElement password;
        password.setTagName(QStringLiteral("password"));
        password.setValue(m_request.password);
        muc.appendChild(password);
    }
    QXmppPresence presence;
    presence.setTo(m_request.room + QLatin1Char('/') + m_request.nick);
    presence.setExtensions({muc});
    // A presence is not an IQ and does not go through send, so the timer is started by hand.
    m_answerTimer.start();
    client()->sendPacket(presence);
}

void RoomArchive::onPresence(const QDomElement &stanza)
{
    QXmppPresence presence;
    presence.parse(stanza);
    const QString nick = QXmppUtils::jidToResource(presence.from());
    // A refused join is only noted, since the lists and the archive may still be readable. Errors
    // for another nick do not concern this join.
    if (presence.type() == QXmppPresence::Error) {
        if (nick != m_request.nick)
            return;
        m_notes.append(QStringLiteral("cannot join ") + m_request.room + QStringLiteral(" (") +
                       conditionName(presence.error()) +
                       QStringLiteral(") to see who moderates it now"));
        askForLists();
        return;
    }
    if (presence.type() != QXmppPresence::Available || nick.isEmpty())
        return;
    // Status 110 marks the bot's own presence, which a room sends after those of the other
    // occupants, so by now everyone present has been collected. The bot itself is not added.
    if (presence.mucStatusCodes().contains(110)) {
        m_joined = true;
        askForLists();
        return;
    }
    const QXmppMucItem item = presence.mucItem();
    const int status = memberStatus(item.role(), item.affiliation());
    // The address is empty when the room does not show it to the bot; such a person is known by
    // nick only.
    if (status > 0)
        m_people.append({nick, QXmppUtils::jidToBareJid(item.jid()).toLower(), status});
}

void RoomArchive::onJoinTimeout()
{
    m_notes.append(QStringLiteral("no answer from ") + m_request.room +
                   QStringLiteral(" to the join within %1 s: who moderates it now is not known")
                       .arg(answerTimeoutMs / 1000));
    askForLists();
}

void RoomArchive::askForLists()
{
    // Reached when the join succeeded, was refused or timed out. Leaving the Joining step keeps
    // later presences out of m_people, and the questions below start the timer again.
    m_answerTimer.stop();
    m_step = Step::Lists;
    const QXmppMucItem::Affiliation lists[] = {QXmppMucItem::OwnerAffiliation,
                                               QXmppMucItem::AdminAffiliation,
                                               QXmppMucItem::MemberAffiliation};
    for (const QXmppMucItem::Affiliation affiliation : lists) {
        QXmppMucItem item;
        item.setAffiliation(affiliation);
        QXmppMucAdminIq question;
        question.setType(QXmppIq::Get);
        question.setTo(m_request.room);
        question.setItems({item});
        m_listNames.insert(send(question, Answer::List),
                           QXmppMucItem::affiliationToString(affiliation));
    }
}

void RoomArchive::onList(const QDomElement &iq)
{
    // The answers may come in any order. Taking the name out also counts the answer off, so an
    // empty m_listNames means that the last list is in.
    const QString list = m_listNames.take(iq.attribute(QStringLiteral("id")));
    if (iq.attribute(QStringLiteral("type")) == QLatin1String("error")) {
        // An unreadable list does not end the run: it is named in a single note, for example
        // "cannot read the owner (forbidden), admin (forbidden) list of" the room.
        m_unreadLists.append(list + QStringLiteral(" (") + errorCondition(iq) + QLatin1Char(')'));
    } else {
        QXmppMucAdminIq answer;
        answer.parse(iq);
        for (const QXmppMucItem &item : answer.items()) {
            // A list entry without an address is left out, as it identifies nobody. Someone both
            // present and listed is added twice, once from each source.
            const QString jid = QXmppUtils::jidToBareJid(item.jid()).toLower();
            if (!jid.isEmpty())
                m_people.append({item.nick(), jid,
                                 memberStatus(QXmppMucItem::UnspecifiedRole, item.affiliation())});
        }
    }
    if (!m_listNames.isEmpty())
        return;
    if (!m_unreadLists.isEmpty())
        m_notes.append(QStringLiteral("cannot read the ") +
                       m_unreadLists.join(QStringLiteral(", ")) + QStringLiteral(" list of ") +
                       m_request.room +
                       QStringLiteral(": those people have no join unless present"));
    m_step = Step::Pages;
    // One id serves for all pages of the run; m_after alone tells the page queries apart.
    m_queryId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    askForPage();
}

void RoomArchive::askForPage()
{
    // Reset before each query, because onPage takes a count of zero to mean that the archive has
    // no more.
    m_pageResults = 0;
    ArchiveQueryIq query(m_request, m_queryId, m_after);
    send(query, Answer::Page);
}

void RoomArchive::onPage(const QDomElement &iq)
{
    if (iq.attribute(QStringLiteral("type")) == QLatin1String("error")) {
        refuseReading(errorCondition(iq));
        return;
    }
    // Covers an archive without a readable message, where onArchivedMessage has not told the
    // people.
    tellPeople();
    const QDomElement end = child(iq, QStringLiteral("fin"), mamNamespace);
    const QString complete = end.attribute(QStringLiteral("complete"));
    const QString last = child(end, QStringLiteral("set"), resultSetNamespace)
                             .firstChildElement(QStringLiteral("last"))
                             .text();
    // m_messages is the running total over all pages, not the count of this one.
    emit pageDone(m_messages);
    // Any of these ends the run: the room says it is complete, the page brought no results, or
    // there is no last id to continue from.
    if (complete == QLatin1String("true") || complete == QLatin1String("1") || m_pageResults == 0 ||
        last.isEmpty()) {
        m_step = Step::Done;
        emit finished();
        return;
    }
    // Continuing from the id just used would fetch the same page for ever.
    if (last == m_after) {
        fail(QStringLiteral("the archive of ") + m_request.room +
             QStringLiteral(" sends the same page again after ") + last);
        return;
    }
    // The last id of this page is where the next one begins: a page ending in "a9" is followed by
    // a query for what comes after "a9".
    m_after = last;
    askForPage();
}

void RoomArchive::onArchivedMessage(const QDomElement &result)
{
    const QDomElement forwarded =
        child(result, QStringLiteral("forwarded"), QStringLiteral("urn:xmpp:forward:0"));
    const QDomElement delay =
        child(forwarded, QStringLiteral("delay"), QStringLiteral("urn:xmpp:delay"));
    const QDomElement stanza = forwarded.firstChildElement(QStringLiteral("message"));
    const QDateTime stamp =
        QXmppUtils::datetimeFromString(delay.attribute(QStringLiteral("stamp")));
    // Counted before the result is checked, so that a page of unusable results is not mistaken for
    // an empty one, which would end the run early. With 50 results, 8 of them unusable,
    // m_pageResults is 50 while m_messages grows by 42.
    ++m_pageResults;
    m_answerTimer.start(); // the page is coming: its time runs from its latest message
    if (stanza.isNull() || !stamp.isValid())
        return;
    QXmppMessage message;
    message.parse(stanza);
    // The time passed on is the archive's stamp from the delay element, so the event carries the
    // time of the original message.
    const ReceivedMessage read =
        readRoomMessage(message, {m_request.room}, m_request.fontSize, stamp);
    if (read.kind != ReceivedMessage::Kind::Message)
        return;
    ++m_messages;
    // Comes before the message is emitted, so that receivers know the people before the first
    // event.
    tellPeople();
    emit messageArchived(read.event);
}

void RoomArchive::tellPeople()
{
    if (m_peopleTold)
        return;
    // Set before emitting, so that a receiver that leads back here does not get everything twice.
    // The lists are cleared only after they have been handed out.
    m_peopleTold = true;
    for (const QString &note : qAsConst(m_notes))
        emit notice(note);
    emit peopleKnown(m_people);
    m_notes.clear();
    m_people.clear();
}

void RoomArchive::refuseReading(const QString &condition)
{
    QString reason = m_request.room + QStringLiteral(" does not let ") +
                     client()->configuration().jidBare() + QStringLiteral(" read its archive: ") +
                     condition;
    if (condition == QLatin1String("forbidden"))
        reason += QStringLiteral(" (a members-only room needs the account as a member; an "
                                 "account banned from the room is shut out)");
    fail(reason);
}

void RoomArchive::fail(const QString &reason)
{
    // Done makes handleStanza ignore archived messages and handleAnswer ignore late answers.
    // m_joined is left as it is, so leave still takes the bot out of the room after a failure.
    m_step = Step::Done;
    m_answerTimer.stop();
    emit failed(reason);
}
