// Reading the kick/ban stanza a plug-in sends, exactly in the shape the plug-in builds it:
// <p to="ROOM"><x><i rs="REASON" ex="SECONDS" i="NICK" a="4"/></x></p>
// with nothing between or around the elements, these attributes alone and in this order.
// Anything else is another stanza, not a kick.
#pragma once

#include <QString>

struct KickStanza {
    QString room;
    QString nick;
    QString seconds;
    QString reason;
};

class KickStanzaReader {
public:
    // True with `kick` holding the values as an XML parser reads them (entities
    // resolved) when `xml` is a kick stanza; otherwise false, `kick` unchanged and
    // `error` saying what differs.
    bool read(const QString &xml, KickStanza *kick, QString *error = nullptr);
    // The same answer from an XML parser alone.
    bool readParsed(const QString &xml, KickStanza *kick, QString *error = nullptr);
    // The quick reading read() tries first, with no parser: true, `kick` holding the
    // values as the parser reads them, when `xml` is a kick exactly as the plug-in writes
    // it, each value of XML characters other than < & " and white space, and the
    // references &amp; &lt; &gt; &quot; &#9; &#10; &#13;; false, `kick` unchanged, for
    // anything else, which may still be a kick. Such a stanza is well formed by its shape.
    bool readPlain(const QString &xml, KickStanza *kick);
};
