#include "host/live/room_messages.h"

#include "host/live/xhtml_runs.h"
#include "host/live/xmpp_names.h"

#include <QXmppMessage.h>
#include <QXmppUtils.h>

ReceivedMessage readRoomMessage(const QXmppMessage &message, const QStringList &rooms, int fontSize,
                                const QDateTime &received)
{
    ReceivedMessage read;
    const QString room = QXmppUtils::jidToBareJid(message.from()).toLower();
    const QString nick = QXmppUtils::jidToResource(message.from());
    if (!rooms.contains(room))
        return read;
    if (message.type() == QXmppMessage::Error) {
        read.kind = ReceivedMessage::Kind::Refusal;
        read.note = QStringLiteral("the server refused a message to ") + room +
                    QStringLiteral(": ") + conditionName(message.error());
        return read;
    }
    // History replayed on join carries a delay stamp; the subject is no message.
    if (message.type() != QXmppMessage::GroupChat || nick.isEmpty() || message.body().isEmpty() ||
        !message.subject().isEmpty() || message.stamp().isValid())
        return read;
    QList<VeskTextFormat> runs;
    if (!message.xhtml().isEmpty())
        runs = xhtmlRuns(message.xhtml());
    if (runs.isEmpty())
        runs = plainRuns(fontSize);
    read.kind = ReceivedMessage::Kind::Message;
    read.event.type = RoomEvent::Type::Message;
    read.event.room = room;
    read.event.nick = nick;
    read.event.text = message.body();
    read.event.time = received.toUTC().toString(Qt::ISODate);
    read.event.formats = runs;
    return read;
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
