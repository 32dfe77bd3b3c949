// The bot's connection to the XMPP server through one QXmppClient: the login with the
// account's address, password and TLS settings, a readable reason when a login fails or
// the connection goes down, and a fresh login after a wait whenever it was lost. QXmpp's
// own reconnection stays off: it gives up for good after a server restart.
#pragma once

#include "host/live/account_file.h"
#include "host/live/connection_states.h"
#include "host/live/stanza_outlet.h"

#include <QXmppClient.h>

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

class XmppConnection : public QObject, public StanzaOutlet {
    Q_OBJECT

public:
    // `client` outlives the connection, and nothing else logs it in or out.
    XmppConnection(QXmppClient &client, const XmppAccount &account, QObject *parent = nullptr);

    ConnectionStates::State state() const { return m_states.state(); }

    // The first login: loggedIn(false) or startFailed(reason).
    void start();
    // No login is tried again from now on. While the stream is still up, `farewell` runs
    // (to leave the rooms); then the stream is closed, waiting up to two seconds for it.
    void stop(const std::function<void()> &farewell);

    bool isOpen() const override { return state() == ConnectionStates::State::Connected; }
    bool send(const QXmppStanza &stanza) override;

Q_SIGNALS:
    // `afterLoss`: a fresh login after the connection was lost, rather than the first.
    void loggedIn(bool afterLoss);
    void startFailed(const QString &reason);
    // The connection went down; a fresh login follows after the wait.
    void lost();

private:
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

    // What the last attempt learnt of its failure, for failureReason().
    QString m_sslProblem;
    QString m_lastWarning;
    QXmppClient::Error m_lastError = QXmppClient::NoError;
};
