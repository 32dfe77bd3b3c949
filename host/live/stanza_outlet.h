// Where the live pieces hand the stanzas they send: the bot's connection to the server
// (XmppConnection), or what a test puts in its place to read them back.
#pragma once

class QXmppStanza;

class StanzaOutlet {
public:
    virtual ~StanzaOutlet() = default;

    // Logged in and not stopping: the rooms can be acted on.
    virtual bool isOpen() const = 0;
    // Hands `stanza` to the server; false when it cannot go out (no stream).
    virtual bool send(const QXmppStanza &stanza) = 0;
};
