// Where the live pieces hand the stanzas they send: the bot's connection to the server
// (XmppConnection, which queues them by kind while the server reads slowly), or what a
// test puts in its place to read them back.
#pragma once

#include <QXmppStanza.h>

#include <functional>
#include <memory>
#include <type_traits>

// What a stanza is for; the connection sends the session's stanzas first, then the
// moderation requests, then what people read in the rooms.
enum class OutgoingKind {
    Presence, // the bot joining or leaving a room
    Kick,     // the admin requests of moderation
    Ban,
    Lift,
    Retraction,
    RoomMessage, // warnings and answers
};

// Why a stanza that was taken never went out.
enum class Unsent {
    Dropped, // the queue was full of stanzas that go first
    Lost,    // the connection closed with it still queued
};

class StanzaOutlet {
public:
    using UnsentHandler = std::function<void(Unsent)>;

    virtual ~StanzaOutlet() = default;

    // Logged in and not stopping: the rooms can be acted on.
    virtual bool isOpen() const = 0;

    // Takes a copy of `stanza` to send it; false when it cannot go out (no stream), and
    // `unsent` is then never called. Once taken, it goes out, or `unsent` says why not.
    template <class Stanza>
    bool send(const Stanza &stanza, OutgoingKind kind, UnsentHandler unsent = {})
    {
        static_assert(std::is_base_of<QXmppStanza, Stanza>::value, "a stanza");
        return post(std::make_unique<Stanza>(stanza), kind, std::move(unsent));
    }

protected:
    virtual bool post(std::unique_ptr<QXmppStanza> stanza, OutgoingKind kind,
                      UnsentHandler unsent) = 0;
};
