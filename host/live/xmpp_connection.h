// The bot's connection to the XMPP server through one QXmppClient: the login with the
// account's address, password and TLS settings, a readable reason when a login fails or
// the connection goes down, and a fresh login after a wait whenever it was lost. QXmpp's
// own reconnection stays off: it gives up for good after a server restart. What the bot
// sends waits in an OutgoingQueue and goes out only as fast as the server reads it, so
// that a server holding the bot's output back still gets a kick before the warnings queued
// ahead of it: a ping to the server follows the stanzas, and its answer says that the
// server has read everything before it. Socket and kernel buffers would hold far more
// than is wanted ahead of a kick (over 200 KB on loopback), so they are no measure.
#pragma once

#include "host/live/account_file.h"
#include "host/live/connection_states.h"
#include "host/live/outgoing_queue.h"
#include "host/live/stanza_outlet.h"

#include <QXmppClient.h>

#include <QObject>
#include <QString>
#include <QTimer>

#include <deque>
#include <functional>
#include <utility>

class QXmppIq;

class XmppConnection : public QObject, public StanzaOutlet {
    Q_OBJECT

public:
    // Stanzas are handed to the socket while fewer bytes than this are not yet known to
    // have been read by the server; a ping follows each half of it.
    static constexpr qint64 unreadWindowBytes = 8 * 1024;

    // `client` outlives the connection, and nothing else logs it in or out. At most
    // `queueBytes` of stanzas wait for the socket.
    XmppConnection(QXmppClient &client, const XmppAccount &account,
                   qint64 queueBytes = OutgoingQueue::defaultMaxBytes, QObject *parent = nullptr);

    ConnectionStates::State state() const { return m_states.state(); }

    // The first login: loggedIn(false) or startFailed(reason).
    void start();
    // No login is tried again from now on. While the stream is still up, `farewell` runs
    // (to leave the rooms), and the presences received are followed for up to two
    // seconds until `farewellTaken` holds (the rooms said the bot has left); then the
    // stream is closed, waiting up to two seconds for it.
    void stop(
        const std::function<void()> &farewell,
        const std::function<bool()> &farewellTaken = [] { return true; });

    bool isOpen() const override { return state() == ConnectionStates::State::Connected; }
    // Stanzas waiting for the socket.
    int queuedCount() const { return m_queue.count(); }

Q_SIGNALS:
    // `afterLoss`: a fresh login after the connection was lost, rather than the first.
    void loggedIn(bool afterLoss);
    void startFailed(const QString &reason);
    // The connection went down; a fresh login follows after the wait.
    void lost();
    // A stanza to `room` (bare) was dropped from the full queue; `total` so far.
    void dropped(OutgoingKind kind, const QString &room, qint64 total);

protected:
    bool post(std::unique_ptr<QXmppStanza> stanza, OutgoingKind kind,
              UnsentHandler unsent) override;

private:
    // Runs the event loop until `farewellTaken` holds, for two seconds at most.
    void awaitFarewell(const std::function<bool()> &farewellTaken);
    void drop(std::vector<QueuedStanza> entries, Unsent why);
    // Hands queued stanzas to the socket until unreadWindowBytes are unread.
    void sendQueued();
    void sendReadMark();
    void onIq(const QXmppIq &iq);
    // A fresh stream: nothing is in flight.
    void forgetMarks();
    void logIn();
    void giveUpFirstLogin();
    void reconnect();
    void onError(QXmppClient::Error error);
    void onConnected();
    void onDisconnected();
    void waitToRetry(const QString &reason);
    QString failureReason(bool wasConnected);
    // For a start-up that failed over TLS on loopback: the account file's way without it.
    QString tlsHint() const;
    QString streamErrorReason(const QString &server);

    QXmppClient &m_client;
    XmppAccount m_account;
    ConnectionStates m_states;
    QTimer m_retryTimer;
    OutgoingQueue m_queue;
    qint64 m_droppedCount = 0;
    // Bytes handed to the socket on this stream, those the server has read, and the
    // pings in flight with the bytes handed before each one.
    qint64 m_handedBytes = 0;
    qint64 m_readBytes = 0;
    qint64 m_markedBytes = 0;
    std::deque<std::pair<QString, qint64>> m_readMarks;

    // What the last attempt learnt of its failure, for failureReason().
    QString m_sslProblem;
    QString m_lastWarning;
    QXmppClient::Error m_lastError = QXmppClient::NoError;
};
