/*
 * Turns a room's people and its archived messages into the events a plug-in is handed. opening()
 * gives the protocol event and the joins, and message() then rewrites one archived message per
 * call. Both draw on the same m_names, so the account id and the nicks agree across the whole
 * transcript.
 */
#include "host/live/archive_transcript.h"

#include <QHash>
#include <QStringList>

ArchiveTranscript::ArchiveTranscript(const QString &room, const QString &botNick)
    : m_room(room)
    , m_botNick(botNick)
    , m_names(PluginNames::freshUid())
{}

QList<RoomEvent> ArchiveTranscript::opening(const QList<RoomPerson> &people) const
{
    RoomEvent protocol;
    protocol.type = RoomEvent::Type::Protocol;
    protocol.protocol = QStringLiteral("xmpp");
    protocol.uid = m_names.uid();
    QList<RoomEvent> events{protocol};

    QStringList nicks; // in the order given
    QHash<QString, RoomPerson> byNick;
    for (const RoomPerson &person : people) {
        if (person.nick.isEmpty() || person.nick == m_botNick)
            continue;
        // A nick listed twice keeps its first place in `nicks` but takes the whole entry of higher
        // status, address included: statuses 1 then 3 leave the second entry, 3 then 1 the first.
        const auto known = byNick.find(person.nick);
        if (known == byNick.end()) {
            nicks.append(person.nick);
            byNick.insert(person.nick, person);
        } else if (person.status > known->status) {
            *known = person;
        }
    }
    for (const QString &nick : qAsConst(nicks)) {
        const RoomPerson &person = byNick[nick];
        RoomEvent join;
        join.type = RoomEvent::Type::Join;
        join.room = m_room;
        join.nick = m_names.forPlugin(nick, false);
        join.status = person.status;
        // The fallback is the nick as handed to the plug-in, not the raw one.
        join.memberId = person.jid.isEmpty() ? join.nick : person.jid;
        events.append(join);
    }
    return events;
}

RoomEvent ArchiveTranscript::message(const RoomEvent &message) const
{
    RoomEvent handed = message;
    handed.room = m_room;
    handed.nick = m_names.forPlugin(message.nick, message.nick == m_botNick);
    return handed;
}
