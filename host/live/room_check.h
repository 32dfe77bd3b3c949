// `vesk-host check` on the server: logs in as the bot's account, asks each of its rooms
// what it is and offers (service discovery), joins those that exist to learn the role and
// affiliation the room gives the bot, then leaves them and logs out. A room that does not
// exist is not joined, so that the check creates nothing: the bot's own join would create
// it and make the bot its owner. Nothing is sent to the rooms but the join and the leave.
#pragma once

#include "host/live/account_file.h"
#include "host/live/room_roster.h"
#include "host/live/xmpp_connection.h"

#include <QXmppClient.h>
#include <QXmppMucIq.h>

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

class QXmppDiscoveryIq;
class QXmppIq;
class QXmppPresence;

struct RoomCheckResult {
    enum class State {
        NoAnswer, // the room answered neither the question nor the join in time
        Missing,  // the room does not exist yet
        Refused,  // the room turned the join down (`condition`)
        Joined,
    };

    QString room;
    State state = State::NoAnswer;
    QString condition; // Missing or Refused: the error condition, as XMPP names it
    QXmppMucItem::Role role = QXmppMucItem::UnspecifiedRole;
    QXmppMucItem::Affiliation affiliation = QXmppMucItem::UnspecifiedAffiliation;
    // What the room's service discovery says it offers.
    QString moderation; // the message moderation version offered, or empty
    bool archives = false;
    bool membersOnly = false;
    bool passwordProtected = false;
};

class RoomCheck : public QObject {
    Q_OBJECT

public:
    // Each room gets `answerMs` from the login to answer the question and then the join.
    explicit RoomCheck(const XmppAccount &account, int answerMs = 10000, QObject *parent = nullptr);

    // Logs in: finished() once every room has answered or its time is up, or
    // startFailed(reason) when the login fails.
    void start();
    // Leaves the rooms joined and logs out, waiting a little for it to go out.
    void stop();

    // In the account file's order.
    QList<RoomCheckResult> results() const;

Q_SIGNALS:
    void finished();
    void startFailed(const QString &reason);

private:
    void onLoggedIn();
    void onInfo(const QXmppDiscoveryIq &info);
    void onIq(const QXmppIq &iq);
    // The room would not answer the question: missing, or to be joined to find out.
    void discoveryRefused(const QString &room, const QString &condition);
    void onPresence(const QXmppPresence &presence);
    void join(const QString &room);
    // `room` has given its last answer.
    void settle(const QString &room);

    XmppAccount m_account;
    QXmppClient m_client;
    XmppConnection m_connection;
    RoomRoster m_roster;
    QTimer m_deadline;
    QHash<QString, RoomCheckResult> m_results;
    QHash<QString, QString> m_questions; // disco IQ id → room
    QStringList m_unsettled;
    bool m_finished = false;
};
