/*
 * Keeps unsent stanzas in one deque per priority and decides which give way when the byte limit is
 * reached. push adds at the back and drops from the back of lower priorities, while pop takes from
 * the front of the highest priority in use. m_bytes and m_bytesAt must change with each stanza
 * added or removed, since push decides by them alone.
 */
#include "host/live/outgoing_queue.h"

#include <QByteArray>
#include <QXmlStreamWriter>

// The result is used as an index into m_waiting, so it must stay below `priorities`.
int priorityOf(OutgoingKind kind)
{
    switch (kind) {
    case OutgoingKind::Presence:
        return 0;
    case OutgoingKind::Kick:
    case OutgoingKind::Ban:
    case OutgoingKind::Lift:
    case OutgoingKind::Retraction:
        return 1;
    case OutgoingKind::RoomMessage:
        break;
    }
    return 2;
}

QString kindName(OutgoingKind kind)
{
    switch (kind) {
    case OutgoingKind::Presence:
        return QStringLiteral("presence");
    case OutgoingKind::Kick:
        return QStringLiteral("kick");
    case OutgoingKind::Ban:
        return QStringLiteral("ban");
    case OutgoingKind::Lift:
        return QStringLiteral("lift");
    case OutgoingKind::Retraction:
        return QStringLiteral("retraction");
    case OutgoingKind::RoomMessage:
        break;
    }
    return QStringLiteral("message");
}

qint64 serializedSize(const QXmppStanza &stanza)
{
    QByteArray xml;
    QXmlStreamWriter writer(&xml);
    stanza.toXml(&writer);
    return xml.size();
}

std::vector<QueuedStanza> OutgoingQueue::push(QueuedStanza entry)
{
    std::vector<QueuedStanza> dropped;
    const int priority = priorityOf(entry.kind);
    qint64 yielding = 0; // the bytes of lower priority, which make room for `entry`
    for (int lower = priority + 1; lower < priorities; ++lower)
        yielding += m_bytesAt[lower];
    // Checked before anything is removed, so a refused entry costs no other stanza its place. With
    // a limit of 100 and 90 queued, 30 of them room messages, a kick of 35 fits: 90 - 30 + 35 =
    // 95. Three messages of 10 then go, as dropping two still leaves 70 + 35 = 105.
    if (!isEmpty() && m_bytes - yielding + entry.bytes > m_maxBytes) {
        dropped.push_back(std::move(entry));
        return dropped;
    }
    for (int lower = priorities - 1; lower > priority; --lower) {
        std::deque<QueuedStanza> &waiting = m_waiting[lower];
        while (!waiting.empty() && m_bytes + entry.bytes > m_maxBytes) {
            m_bytes -= waiting.back().bytes;
            m_bytesAt[lower] -= waiting.back().bytes;
            dropped.push_back(std::move(waiting.back()));
            waiting.pop_back();
        }
    }
    // The size is the one the caller measured; it is read before the entry is moved away.
    m_bytes += entry.bytes;
    m_bytesAt[priority] += entry.bytes;
    m_waiting[priority].push_back(std::move(entry));
    return dropped;
}

QueuedStanza OutgoingQueue::pop()
{
    for (int priority = 0; priority < priorities; ++priority) {
        std::deque<QueuedStanza> &waiting = m_waiting[priority];
        if (waiting.empty())
            continue;
        QueuedStanza next = std::move(waiting.front());
        waiting.pop_front();
        m_bytes -= next.bytes;
        m_bytesAt[priority] -= next.bytes;
        return next;
    }
    return {};
}

std::vector<QueuedStanza> OutgoingQueue::takeAll()
{
    std::vector<QueuedStanza> all;
    while (!isEmpty())
        all.push_back(pop());
    return all;
}

int OutgoingQueue::count() const
{
    int total = 0;
    for (const std::deque<QueuedStanza> &waiting : m_waiting)
        total += static_cast<int>(waiting.size());
    return total;
}
