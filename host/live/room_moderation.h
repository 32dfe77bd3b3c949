// Kicks and timed bans in the rooms as the plug-in asks for them, and the lifts of the
// bans when they fall due: the room admin requests (muc#admin), the server's answers and
// refusals, and the state file of pending lifts, which holds a lift before its ban goes
// out. A lift the server refuses, or that falls due while the connection is down, is
// tried again at the next login. Each time the bot is in a room (again), the bans whose
// lifts are pending there are looked for in the room's list of banned addresses, and
// those that are gone (an owner took them back, the room was destroyed) are made again
// with the reason `bannedAgainReason`; a room the bot's join created is made persistent,
// so that its bans outlast the bot.
#pragma once

#include "host/live/lift_state.h"
#include "host/live/live_output.h"
#include "host/live/room_configuration.h"
#include "host/live/room_roster.h"
#include "host/live/stanza_outlet.h"
#include "host/session/kick_stanza_reader.h"

#include <QXmppClientExtension.h>

#include <QHash>
#include <QObject>
#include <QSet>
#include <QTimer>

#include <optional>

class QDomElement;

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
    // The bot is in `room`, after a join that created it when `created`.
    void roomJoined(const QString &room, bool created);
    // Handles `iq` and says true when it answers one of the requests: a refusal is
    // reported, a lift done is dropped from the state file, the room's list of banned
    // addresses is compared with the pending lifts.
    bool handleAnswer(const QDomElement &iq);
    // Sends the lifts that are due, and waits for the next one while the outlet is open.
    void liftDueBans();
    // Lifts the ban of `jid` in `room` now, before its term; false when no lift of it is
    // pending. As a lift that falls due, it is tried again at the next login if refused.
    bool liftNow(const QString &room, const QString &jid);
    const LiftState &lifts() const { return m_lifts; }
    // The connection went down: no answer will come to what is in flight, and lifts wait
    // for the next login.
    void connectionLost();
    // No lift is waited for any more.
    void stop() { m_liftTimer.stop(); }

private:
    enum class RequestKind { Kick, Ban, Lift, BanCheck, BanAgain };
    struct Request {
        Request(RequestKind kind, const QString &room, const QString &nick = QString(),
                const QString &jid = QString())
            : kind(kind)
            , room(room)
            , nick(nick)
            , jid(jid)
        {}

        RequestKind kind;
        QString room;
        QString nick;     // kicks and bans
        QString jid;      // bans, lifts and bans again
        PendingLift lift; // bans: the lift they saved; bans again: the lift they keep
        std::optional<PendingLift> earlierLift; // bans: that of a ban in force before
        QList<PendingLift> checked;             // ban checks: the lifts looked for
        bool superseded = false; // bans: another ban of the address went out after it
    };

    // False, with nothing sent, when the lift cannot be saved.
    bool sendBan(const KickStanza &kick, const RoomOccupant &occupant, qint64 banSeconds);
    void sendKick(const KickStanza &kick);
    void sendLift(const PendingLift &lift);
    void checkBans(const QString &room);
    void banAgainWhereGone(const Request &check, const QList<QXmppMucItem> &outcasts);
    void sendBanAgain(const PendingLift &lift);
    static OutgoingKind kindOf(RequestKind kind);
    // What the request is for, as the operator reads it: a nick, an address, a check.
    static QString target(const Request &request);
    // The request's IQ id, or empty when it could not go out.
    QString send(const Request &request, const QXmppMucItem &item,
                 QXmppIq::Type type = QXmppIq::Set);
    // A request that was taken went out neither before the connection closed nor at all.
    void notSent(const QString &id, Unsent why);
    void answered(const Request &request, const QDomElement &iq);
    void refused(const Request &request, const QString &condition);
    void banRefused(const Request &request);
    void scheduleNextLift();
    bool saveLifts();

    const RoomRoster &m_roster;
    LiftState &m_lifts;
    LiveOutput &m_output;
    StanzaOutlet &m_outlet;
    QTimer m_liftTimer;
    QHash<QString, Request> m_requests;   // by IQ id, until answered
    QSet<QString> m_liftsInFlight;        // room + '\n' + jid
    QHash<QString, QString> m_latestBans; // room + '\n' + jid → the IQ id of its last ban
    RoomConfiguration m_configuration;
};

// The reason given with a ban made again: the plug-in's own reason is not kept.
QString bannedAgainReason(const QDateTime &until);

// Hands every IQ answer to `moderation` before QXmpp reads it (QXmpp keeps no payload of
// an answer it does not know).
class ModerationAnswers : public QXmppClientExtension {
public:
    explicit ModerationAnswers(RoomModeration &moderation)
        : m_moderation(moderation)
    {}
    bool handleStanza(const QDomElement &stanza) override;

private:
    RoomModeration &m_moderation;
};
