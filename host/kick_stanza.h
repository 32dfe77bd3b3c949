// Recognising the kick/ban stanza among the XML a plug-in sends:
// <p to="ROOM"><x><i rs="REASON" ex="SECONDS" i="NICK" a="4"/></x></p>
#pragma once

#include <QString>

struct KickStanza {
    QString room;
    QString nick;
    QString seconds;
    QString reason;
};

// True when `xml` is a kick/ban stanza, with its values as an XML parser reads them
// (entities resolved); false for any other or malformed XML.
bool readKickStanza(const QString &xml, KickStanza *kick);
