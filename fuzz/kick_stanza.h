// Reading a kick/ban stanza back the way the chat server would: an XML parser, not
// string matching, so that escaping mistakes show as wrong values.
#pragma once

#include <QString>

struct KickStanza {
    QString room;    // to
    QString reason;  // rs
    QString seconds; // ex
    QString nick;    // i
    QString action;  // a
};

// Parses `xml` as <p to><x><i rs ex i a/></x></p> and nothing else. False, with `error`
// saying why, for anything else.
bool readKickStanza(const QString &xml, KickStanza *stanza, QString *error);

// True when every character of `text` may stand in an XML document (surrogates only in
// pairs, no U+FFFE or U+FFFF, no control character but tab, line feed and return).
bool isXmlText(const QString &text);
