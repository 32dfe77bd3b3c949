// Room messages between XMPP and the plug-in: what an occupant writes, read as the
// plug-in's message event with the text's format runs, and what the plug-in writes to a
// room, as a groupchat message with an XHTML-IM body.
#pragma once

#include "host/session/room_event.h"

#include "vesk_data.h"

#include <QXmppClientExtension.h>

#include <QDateTime>
#include <QDomElement>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

class QXmppMessage;

struct ReceivedMessage {
    enum class Kind {
        Ignored, // not for the plug-in: another room, history, no text
        Subject, // the room's subject: the history it replays on join is over
        Message, // `event`
        Refusal, // the server turned one of the bot's messages down; `note` says so
    };

    Kind kind = Kind::Ignored;
    RoomEvent event; // a Message event, without its arrival time
    QString note;
};

// What QXmppMessage does not keep of a message stanza: the `from` of its <delay/>
// (urn:xmpp:delay or the older jabber:x:delay), whether it has a <subject/> at all (a
// room without a subject ends the join with an empty one), and the id the room itself
// stamped on it (XEP-0359).
struct RawMessageParts {
    QString delayFrom;
    bool hasSubject = false;
    QString roomStanzaId;
};

RawMessageParts rawMessageParts(const QDomElement &stanza);

// `rooms`: the bot's rooms, bare and in lower case; `fontSize`: that of a message that
// carries no sizes of its own; `received`: when it arrived, the message's time; `raw`:
// what QXmpp left out of the stanza; `joining`: the bot has joined the message's room and
// its subject has not come yet. Only a delayed message stamped by the room itself while
// `joining` is history; a delay or subject an occupant adds to a message is screened
// with it.
//
// The text handed over is what a reader sees: the body, and after a line feed the text
// of the XHTML-IM body when that differs from it. The plug-in's font-size rule judges the
// first run alone, so the run whose size lies furthest from `fontSize` comes first, the
// others follow in text order.
ReceivedMessage readRoomMessage(const QXmppMessage &message, const QSet<QString> &rooms,
                                int fontSize, const QDateTime &received,
                                const RawMessageParts &raw = RawMessageParts(),
                                bool joining = false);

// Looks at every stanza before QXmpp reads it and keeps the raw parts of the message
// being read; handles none.
class RawMessageTap : public QXmppClientExtension {
public:
    bool handleStanza(const QDomElement &stanza) override;
    // The raw parts of `message`, if it is the stanza seen last.
    RawMessageParts partsOf(const QXmppMessage &message) const;

private:
    QString m_stanzaFrom;
    QString m_stanzaId;
    RawMessageParts m_parts;
};

// The groupchat message that shows `text` with `formats` in `room`.
QXmppMessage roomMessage(const QString &room, const QString &text,
                         const QList<VeskTextFormat> &formats);
