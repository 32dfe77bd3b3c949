// A room's message archive as the events of a transcript that `vesk-host run` replays:
// the bot's account, a join for each person whose rights the room tells, and one message
// per archived message, each handed out as it comes, so that an archive of any length
// goes out in bounded memory. Writing them as lines is the transcript writer's.
#pragma once

#include "host/live/xmpp_names.h"
#include "host/session/room_event.h"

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

    // The protocol event and a join for each person with a nick other than the bot's (at
    // the highest status when one stands twice), in the order given. A join's member id
    // is the person's address, or their nick where the room hides addresses.
    QList<RoomEvent> opening(const QList<RoomPerson> &people) const;
    // An archived message in this room, under the nick the plug-in is handed.
    RoomEvent message(const RoomEvent &message) const;

private:
    QString m_room;
    QString m_botNick;
    PluginNames m_names;
};
