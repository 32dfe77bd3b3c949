// Rooms that the bot's join created are made persistent. Such a room is temporary by
// default: the server destroys it, and its list of banned addresses with it, when its last
// occupant leaves, so a banned person would walk back in while the bot is away and anyone
// could create the room afresh and own it. The room's configuration form (muc#owner) is
// asked for and sent back with muc#roomconfig_persistentroom set and every other value as
// the server filled it in. A refusal is reported.
#pragma once

#include "host/live/live_output.h"
#include "host/live/stanza_outlet.h"

#include <QHash>
#include <QString>

class QDomElement;
class QXmppDataForm;

class RoomConfiguration {
public:
    RoomConfiguration(LiveOutput &output, StanzaOutlet &outlet);

    void makePersistent(const QString &room);
    // Handles `iq` and says true when it answers one of the requests sent here.
    bool handleAnswer(const QDomElement &iq);
    // No answer will come to what is in flight.
    void connectionLost() { m_requests.clear(); }

private:
    enum class Step { AskForm, SubmitForm };
    struct Request {
        Step step = Step::AskForm;
        QString room;
    };

    void submit(const QString &room, const QXmppDataForm &offered);
    void send(const Request &request, const QXmppDataForm &form);

    LiveOutput &m_output;
    StanzaOutlet &m_outlet;
    QHash<QString, Request> m_requests; // by IQ id, until answered
};

// `offered` as a submitted form that asks for a persistent room and keeps every other
// value; a null form when `offered` has no persistent-room field.
QXmppDataForm persistentRoomForm(const QXmppDataForm &offered);
