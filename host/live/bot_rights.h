// What the bot may do in a room with the role and affiliation the room gave it: kicking
// and retracting messages need the moderator role, banning the admin or owner
// affiliation. Said to the operator at each join and by `check`, so that a bot that
// cannot act is seen before an offender shows it.
#pragma once

#include <QXmppMucIq.h>

#include <QString>

struct BotRights {
    bool kick = false;
    bool ban = false;
    bool retract = false;
    bool all() const { return kick && ban && retract; }
};

BotRights botRights(QXmppMucItem::Role role, QXmppMucItem::Affiliation affiliation);

// "ROLE" and "AFFILIATION" as XMPP names them ("moderator", "owner"); "none" when the
// room gave none.
QString roleName(QXmppMucItem::Role role);
QString affiliationName(QXmppMucItem::Affiliation affiliation);

// One sentence: the bot's role and affiliation in `room` and what it therefore cannot
// do, or that it can do all: "in ROOM the bot is participant, affiliation none: it
// cannot kick or retract messages (that needs the moderator role) nor ban (that needs
// the admin or owner affiliation)".
QString botRightsNote(const QString &room, QXmppMucItem::Role role,
                      QXmppMucItem::Affiliation affiliation);
