// The stanzas waiting for the server to read the bot's output, which its rate limit can
// slow to a few kilobytes a second: the session's presences first, then kicks, bans,
// lifts and retractions, then room messages, each kind in the order it came. The queue
// holds at most a number of bytes (the stanzas as they are sent); what does not fit is
// dropped, the newest of the lowest priority first, and never a stanza for one of lower
// priority. QXmpp's own answers to the server (pings, service discovery) never wait here.
// No socket: XmppConnection takes stanzas out as the server reads them.
#pragma once

#include "host/live/stanza_outlet.h"

#include <QString>

#include <array>
#include <deque>
#include <memory>
#include <vector>

struct QueuedStanza {
    std::unique_ptr<QXmppStanza> stanza;
    OutgoingKind kind = OutgoingKind::RoomMessage;
    StanzaOutlet::UnsentHandler unsent;
    qint64 bytes = 0; // as sent, measured when queued
};

class OutgoingQueue {
public:
    // About 25 s of output at the 10 kB/s that Debian's Prosody allows a client.
    static constexpr qint64 defaultMaxBytes = 256 * 1024;

    explicit OutgoingQueue(qint64 maxBytes = defaultMaxBytes)
        : m_maxBytes(maxBytes)
    {}

    // Queues `entry` and returns what no longer fits: `entry` itself, or queued stanzas
    // of lower priority that made room for it. An empty queue takes any one stanza.
    std::vector<QueuedStanza> push(QueuedStanza entry);
    // The next stanza to send; empty when nothing is queued.
    QueuedStanza pop();
    // Everything queued, in the order it would have gone out; the queue is then empty.
    std::vector<QueuedStanza> takeAll();

    bool isEmpty() const { return count() == 0; }
    int count() const;
    qint64 bytes() const { return m_bytes; }

private:
    static constexpr int priorities = 3;
    std::array<std::deque<QueuedStanza>, priorities> m_waiting; // by priority, first first
    std::array<qint64, priorities> m_bytesAt{};                 // the same, by priority
    qint64 m_maxBytes;
    qint64 m_bytes = 0;
};

// 0 for the session's stanzas, 1 for moderation, 2 for room messages.
int priorityOf(OutgoingKind kind);
// "presence", "kick", "ban", "lift", "retraction", "message".
QString kindName(OutgoingKind kind);
// The size of `stanza` as it goes to the server.
qint64 serializedSize(const QXmppStanza &stanza);
