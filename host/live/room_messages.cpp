/*
 * Turns room stanzas into message events and outgoing text into groupchat messages. The tap sees
 * each stanza first and keeps the details the parsed message lacks; these go into
 * readRoomMessage() with the message, which sorts it into ignored, subject, refusal or message and
 * builds the text and its runs. The tap holds one message at a time, so its parts have to be
 * fetched before the next message stanza replaces them.
 */
#include "host/live/room_messages.h"

#include "host/live/xhtml_runs.h"
#include "host/live/xmpp_names.h"

#include <QXmppMessage.h>
#include <QXmppUtils.h>

#include <cmath>

namespace {

// How far a size lies from the normal one, as a ratio: 5 pt and 20 pt are as far from 10.
double distance(int size, int normalSize)
{
    // A size of zero or less has no logarithm, so it counts as infinitely far and outranks every
    // real size. With a normal size of 10, 12 gives about 0.18, and 5 and 20 both give about 0.69.
    if (size <= 0 || normalSize <= 0)
        return HUGE_VAL;
    return std::abs(std::log(static_cast<double>(size) / normalSize));
}

// `runs` with the one the font-size rule is to judge first.
QList<VeskTextFormat> furthestFirst(QList<VeskTextFormat> runs, int normalSize)
{
    // The comparison is strict, so the earlier run wins a tie: sizes 10, 20, 5 around 10 come out
    // as 20, 10, 5. An empty list or a single run is returned as it is.
    int furthest = 0;
    for (int index = 1; index < runs.size(); ++index) {
        if (distance(runs[index].fontSize, normalSize) >
            distance(runs[furthest].fontSize, normalSize))
            furthest = index;
    }
    if (furthest > 0)
        runs.prepend(runs.takeAt(furthest));
    return runs;
}

// The text a reader sees and its runs.
void readText(const QXmppMessage &message, int fontSize, RoomEvent &event)
{
    const QString body = message.body();
    const XhtmlText formatted =
        message.xhtml().isEmpty() ? XhtmlText() : readXhtml(message.xhtml(), fontSize);
    // simplified() reduces white space, so markup that holds nothing but blanks counts as no text
    // and the body is used alone.
    if (!formatted.valid || formatted.text.simplified().isEmpty()) {
        event.text = body;
        event.formats = plainRuns(fontSize);
    } else if (formatted.text.simplified() == body.simplified()) {
        event.text = body;
        event.formats = formatted.runs;
    } else if (body.isEmpty()) {
        event.text = formatted.text;
        event.formats = formatted.runs;
    } else {
        event.text = body + QLatin1Char('\n') + formatted.text;
        event.formats = plainRuns(fontSize);
        // The plain run covers the body and the line feed, and the formatted runs move up by the
        // same amount. For the body "hi" the first run is 3 long, and a run at offset 0 moves to
        // 3.
        event.formats.first().length = body.size() + 1;
        for (VeskTextFormat run : formatted.runs) {
            run.offset += body.size() + 1;
            event.formats.append(run);
        }
    }
    event.formats = furthestFirst(event.formats, fontSize);
}

} // namespace

ReceivedMessage readRoomMessage(const QXmppMessage &message, const QSet<QString> &rooms,
                                int fontSize, const QDateTime &received, const RawMessageParts &raw,
                                bool joining)
{
    ReceivedMessage read;
    // Lower case to match the entries of `rooms`. The nick keeps its case.
    const QString room = QXmppUtils::jidToBareJid(message.from()).toLower();
    const QString nick = QXmppUtils::jidToResource(message.from());
    if (!rooms.contains(room))
        return read;
    // Tested before the groupchat check, since an error has a type of its own and would be dropped
    // there.
    if (message.type() == QXmppMessage::Error) {
        read.kind = ReceivedMessage::Kind::Refusal;
        read.note = QStringLiteral("the server refused a message to ") + room +
                    QStringLiteral(": ") + conditionName(message.error());
        return read;
    }
    if (message.type() != QXmppMessage::GroupChat)
        return read;
    const bool hasText = !message.body().isEmpty() || !message.xhtml().isEmpty();
    if (!hasText) {
        // Only a message without any text counts as the subject. One with both a subject and a
        // body goes on to be read as a message.
        if (raw.hasSubject || !message.subject().isEmpty())
            read.kind = ReceivedMessage::Kind::Subject;
        return read;
    }
    const bool roomHistory =
        joining && message.stamp().isValid() && raw.delayFrom.toLower() == room;
    // Without a nick the message comes from the room itself, not from an occupant.
    if (nick.isEmpty() || roomHistory)
        return read;
    read.event.type = RoomEvent::Type::Message;
    read.event.room = room;
    read.event.nick = nick;
    // The time of arrival in UTC, to the whole second. A delay stamp in the message has no effect
    // on it.
    read.event.time = received.toUTC().toString(Qt::ISODate);
    readText(message, fontSize, read.event);
    // Happens when there is no body and the formatted part yields no text; the kind then stays
    // Ignored.
    if (read.event.text.isEmpty())
        return read;
    read.kind = ReceivedMessage::Kind::Message;
    return read;
}

RawMessageParts rawMessageParts(const QDomElement &stanza)
{
    RawMessageParts parts;
    bool delaySeen = false;
    const QString room = QXmppUtils::jidToBareJid(stanza.attribute(QStringLiteral("from")));
    // Looks at direct children only, so a delay or subject inside a nested element does not count.
    for (QDomElement child = stanza.firstChildElement(); !child.isNull();
         child = child.nextSiblingElement()) {
        const QString name = child.tagName();
        const QString space = child.namespaceURI();
        const bool delay =
            (name == QLatin1String("delay") && space == QLatin1String("urn:xmpp:delay")) ||
            (name == QLatin1String("x") && space == QLatin1String("jabber:x:delay"));
        // The first delay, as the stamp is the first one's.
        if (delay && !delaySeen) {
            parts.delayFrom = child.attribute(QStringLiteral("from"));
            delaySeen = true;
        }
        if (name == QLatin1String("subject"))
            parts.hasSubject = true;
        // Only the room's own id: one the sender wrote in names someone else, or no one.
        if (name == QLatin1String("stanza-id") && space == QLatin1String("urn:xmpp:sid:0") &&
            child.attribute(QStringLiteral("by")).compare(room, Qt::CaseInsensitive) == 0)
            parts.roomStanzaId = child.attribute(QStringLiteral("id"));
    }
    return parts;
}

bool RawMessageTap::handleStanza(const QDomElement &stanza)
{
    if (stanza.tagName() == QLatin1String("message")) {
        m_stanzaFrom = stanza.attribute(QStringLiteral("from"));
        m_stanzaId = stanza.attribute(QStringLiteral("id"));
        m_parts = rawMessageParts(stanza);
    }
    // False lets the stanza go on to be handled as usual.
    return false;
}

RawMessageParts RawMessageTap::partsOf(const QXmppMessage &message) const
{
    // On a mismatch the parts come back empty, with no subject flag and no delay sender, so
    // another stanza's details are not pinned on this message.
    if (message.from() != m_stanzaFrom || message.id() != m_stanzaId)
        return RawMessageParts();
    return m_parts;
}

QXmppMessage roomMessage(const QString &room, const QString &text,
                         const QList<VeskTextFormat> &formats)
{
    QXmppMessage message;
    message.setType(QXmppMessage::GroupChat);
    message.setTo(room);
    message.setBody(text);
    message.setXhtml(xhtmlBody(text, formats));
    return message;
}
