// Kicks and timed bans in the rooms as the plug-in asks for them, and the lifts of the
// bans when they fall due: the room admin requests (muc#admin), the server's answers and
// refusals, and the state file of pending lifts, which holds a lift before its ban goes
// out. A lift the server refuses, or that falls due while the connection is down, is
// tried again at the next login.
#pragma once

#include "host/live/lift_state.h"
#include "host/live/live_output.h"
#include "host/live/room_roster.h"
#include "host/live/stanza_outlet.h"
#include "host/session/kick_stanza_reader.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QTimer>

class QXmppIq;

class RoomModeration : public QObject {
    Q_OBJECT

public:
    // The occupants' real addresses and affiliations come from `roster`; requests go out
    // through `outlet`.
    RoomModeration(const RoomRoster &roster, LiftState &lifts, LiveOutput &output,
                   StanzaOutlet &outlet, QObject *parent = nullptr);

    // Kicks the nick, or bans its real address when `kick.seconds` (a whole number of at
    // least 0) is more than 0. A ban that cannot be lifted later (the address is unknown,
    // the lift cannot be saved) becomes a kick, and the operator is told.
    void carryOut(const KickStanza &kick);
    // The server's answer to one of the requests: a refusal is reported, a lift done is
    // dropped from the state file.
    void handleAnswer(const QXmppIq &iq);
    // Sends the lifts that are due, and waits for the next one while the outlet is open.
    void liftDueBans();
    // The connection went down: no answer will come to what is in flight, and lifts wait
    // for the next login.
    void connectionLost();
    // No lift is waited for any more.
    void stop() { m_liftTimer.stop(); }

private:
    enum class RequestKind { Kick, Ban, Lift };
    struct Request {
        RequestKind kind = RequestKind::Kick;
        QString room;
        QString nick; // kicks and bans
        QString jid;  // bans and lifts
    };

    // False, with nothing sent, when the lift cannot be saved.
    bool sendBan(const KickStanza &kick, const RoomOccupant &occupant, qint64 banSeconds);
    void sendKick(const KickStanza &kick);
    void sendLift(const PendingLift &lift);
    static OutgoingKind kindOf(RequestKind kind);
    // The nick of a kick or ban, the address of a lift.
    static QString target(const Request &request);
    void send(const Request &request, const QXmppMucItem &item);
    // A request that was taken went out neither before the connection closed nor at all.
    void notSent(const QString &id, Unsent why);
    void forgetLift(const Request &ban);
    void refused(const Request &request, const QString &condition);
    void scheduleNextLift();
    bool saveLifts();

    const RoomRoster &m_roster;
    LiftState &m_lifts;
    LiveOutput &m_output;
    StanzaOutlet &m_outlet;
    QTimer m_liftTimer;
    QHash<QString, Request> m_requests; // by IQ id, until answered
    QSet<QString> m_liftsInFlight;      // room + '\n' + jid
};
