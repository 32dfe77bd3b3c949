// A room's message archive written as a transcript that `vesk-host run` replays: the
// bot's account, a join for each person whose rights the room tells, and one message
// line per archived message, each written as it comes, so that an archive of any length
// goes out in bounded memory.
#pragma once

#include "host/live/xmpp_names.h"
#include "host/session/room_event.h"

#include <QByteArray>
#include <QList>
#include <QString>

// Someone the room names with rights: a present occupant, or an entry of its owner,
// admin or member list.
struct RoomPerson {
    QString nick; // empty when the room gives the address alone
    QString jid;  // the real bare JID; empty when the room does not show it
    int status = 0;
};

class ArchiveTranscript {
public:
    // `botNick`: the nick whose messages are the bot's own, handed to the plug-in under
    // the account's id as a live bridge hands them.
    ArchiveTranscript(const QString &room, const QString &botNick);

    // The protocol line and a join for each person with a nick other than the bot's (at
    // the highest status when one stands twice), in the order given.
    QByteArray opening(const QList<RoomPerson> &people) const;
    // An archived message's line.
    QByteArray message(const RoomEvent &message) const;

private:
    QString m_room;
    QString m_botNick;
    PluginNames m_names;
};

// A message event as a transcript line, line feed included: its room, nick, text and
// time, and its format runs (`size` alone where one run over the whole text differs
// from the default in its size only).
QByteArray transcriptMessageLine(const RoomEvent &message);
