// Room messages between XMPP and the plug-in: what an occupant writes, read as the
// plug-in's message event with the text's format runs, and what the plug-in writes to a
// room, as a groupchat message with an XHTML-IM body.
#pragma once

#include "host/session/room_event.h"

#include "vesk_data.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

class QXmppMessage;

struct ReceivedMessage {
    enum class Kind {
        Ignored, // not for the plug-in: another room, history, the subject, no body
        Message, // `event`
        Refusal, // the server turned one of the bot's messages down; `note` says so
    };

    Kind kind = Kind::Ignored;
    RoomEvent event; // a Message event, without its arrival time
    QString note;
};

// `rooms`: the bot's rooms, bare and in lower case; `fontSize`: that of a message that
// carries no sizes of its own; `received`: when it arrived, the message's time.
ReceivedMessage readRoomMessage(const QXmppMessage &message, const QStringList &rooms, int fontSize,
                                const QDateTime &received);

// The groupchat message that shows `text` with `formats` in `room`.
QXmppMessage roomMessage(const QString &room, const QString &text,
                         const QList<VeskTextFormat> &formats);
