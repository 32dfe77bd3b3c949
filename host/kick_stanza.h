// Recognising the kick/ban stanza among the XML a plug-in sends:
// <p to="ROOM"><x><i rs="REASON" ex="SECONDS" i="NICK" a="4"/></x></p>
#pragma once

#include <QString>
#include <QXmlStreamReader>

struct KickStanza {
    QString room;
    QString nick;
    QString seconds;
    QString reason;
};

// True when `xml` is a kick/ban stanza, with its values as an XML parser reads them
// (entities resolved); false for any other or malformed XML.
bool readKickStanza(const QString &xml, KickStanza *kick);

// The same, keeping one parser for every stanza: building a QXmlStreamReader costs more
// than reading a stanza with it.
class KickStanzaReader {
public:
    bool read(const QString &xml, KickStanza *kick);

private:
    QXmlStreamReader m_reader;
};
