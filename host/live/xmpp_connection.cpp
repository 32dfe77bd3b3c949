#include "host/live/xmpp_connection.h"

#include "host/io/console.h"
#include "host/live/xmpp_names.h"

#include <QXmppConfiguration.h>
#include <QXmppLogger.h>

#include <QEventLoop>
#include <QSslConfiguration>

namespace {

constexpr int stopWaitMs = 2000;
// QXmpp gives up on a connection attempt that hangs only after the socket's own timeouts.
constexpr int connectTimeoutMs = 20 * 1000;

QString seconds(int milliseconds) { return QString::number(milliseconds / 1000.0, 'g', 3); }

} // namespace

XmppConnection::XmppConnection(QXmppClient &client, const XmppAccount &account, QObject *parent)
    : QObject(parent)
    , m_client(client)
    , m_account(account)
{
    m_retryTimer.setSingleShot(true);
    connect(&m_retryTimer, &QTimer::timeout, this, &XmppConnection::reconnect);

    // Only QXmpp's warnings are kept, to name the cause of a failed login; the stanza
    // traffic (with the login exchange) is never logged. The client owns the logger, as
    // it may log until it is gone.
    auto *logger = new QXmppLogger(&m_client);
    logger->setLoggingType(QXmppLogger::SignalLogging);
    logger->setMessageTypes(QXmppLogger::WarningMessage);
    connect(logger, &QXmppLogger::message, this,
            [this](QXmppLogger::MessageType, const QString &text) { m_lastWarning = text; });
    m_client.setLogger(logger);

    connect(&m_client, &QXmppClient::connected, this, &XmppConnection::onConnected);
    connect(&m_client, &QXmppClient::disconnected, this, &XmppConnection::onDisconnected);
    connect(&m_client, &QXmppClient::error, this, &XmppConnection::onError);
    connect(&m_client, &QXmppClient::sslErrors, this, [this](const QList<QSslError> &errors) {
        QStringList problems;
        for (const QSslError &error : errors)
            problems << error.errorString();
        m_sslProblem = problems.join(QStringLiteral("; "));
    });
}

void XmppConnection::start()
{
    if (!m_states.start())
        return;
    logIn();
    QTimer::singleShot(connectTimeoutMs, this, &XmppConnection::giveUpFirstLogin);
}

void XmppConnection::giveUpFirstLogin()
{
    if (state() != ConnectionStates::State::Connecting)
        return;
    m_lastWarning =
        QStringLiteral("no answer from the server within %1 s").arg(connectTimeoutMs / 1000);
    m_client.disconnectFromServer();
    // Closing a stream that never opened may not report its end.
    onDisconnected();
}

void XmppConnection::logIn()
{
    m_sslProblem.clear();
    m_lastWarning.clear();
    m_lastError = QXmppClient::NoError;

    QXmppConfiguration configuration;
    configuration.setJid(m_account.jid);
    configuration.setResource(m_account.resource);
    configuration.setPassword(m_account.password);
    // Given explicitly, so that no DNS service record is looked up.
    configuration.setHost(m_account.host);
    configuration.setPort(m_account.port);
    configuration.setStreamSecurityMode(m_account.tlsRequired ? QXmppConfiguration::TLSRequired
                                                              : QXmppConfiguration::TLSDisabled);
    configuration.setCaCertificates(QSslConfiguration::systemCaCertificates() +
                                    m_account.extraCaCertificates);
    configuration.setIgnoreSslErrors(false);
    configuration.setAutoReconnectionEnabled(false);
    m_client.connectToServer(configuration);
}

void XmppConnection::reconnect()
{
    // Drops QXmpp's stream-management state while still backing off, so that the end of
    // the old stream is no failure of the new login: a resumed stream would keep the old
    // session (and the rooms as the bot left them), and a resumption the server turns
    // down can fail every attempt. Each reconnection is a fresh login.
    m_client.disconnectFromServer();
    if (m_states.retry())
        logIn();
}

void XmppConnection::stop(const std::function<void()> &farewell)
{
    m_states.stop();
    m_retryTimer.stop();
    if (m_client.state() == QXmppClient::DisconnectedState)
        return;
    if (m_client.isConnected() && farewell)
        farewell();
    QEventLoop loop;
    QTimer::singleShot(stopWaitMs, &loop, &QEventLoop::quit);
    connect(&m_client, &QXmppClient::disconnected, &loop, &QEventLoop::quit);
    m_client.disconnectFromServer();
    if (m_client.state() != QXmppClient::DisconnectedState)
        loop.exec();
}

bool XmppConnection::send(const QXmppStanza &stanza)
{
    return m_client.isConnected() && m_client.sendPacket(stanza);
}

void XmppConnection::onConnected()
{
    switch (m_states.loggedIn()) {
    case ConnectionStates::Login::First:
        emit loggedIn(false);
        break;
    case ConnectionStates::Login::Again:
        emit loggedIn(true);
        break;
    case ConnectionStates::Login::Ignored:
        break;
    }
}

void XmppConnection::onError(QXmppClient::Error error)
{
    m_lastError = error;
    // QXmpp reports an error before (or instead of) the disconnection.
    QTimer::singleShot(0, this, [this] {
        if (m_client.state() == QXmppClient::DisconnectedState)
            onDisconnected();
    });
}

void XmppConnection::onDisconnected()
{
    switch (m_states.failed()) {
    case ConnectionStates::Failure::StartFailed:
        emit startFailed(failureReason(false));
        break;
    case ConnectionStates::Failure::Lost:
        emit lost();
        waitToRetry(failureReason(true));
        break;
    case ConnectionStates::Failure::AttemptFailed:
        waitToRetry(failureReason(false));
        break;
    case ConnectionStates::Failure::Ignored:
        break;
    }
}

void XmppConnection::waitToRetry(const QString &reason)
{
    console().note(reason + QStringLiteral("; connecting again in ") + seconds(m_states.waitMs()) +
                   QStringLiteral(" s"));
    m_retryTimer.start(m_states.waitMs());
}

QString XmppConnection::failureReason(bool wasConnected)
{
    const QString server = m_account.host + QLatin1Char(':') + QString::number(m_account.port);
    if (!m_sslProblem.isEmpty())
        return QStringLiteral("the TLS certificate of ") + server +
               QStringLiteral(" is not trusted: ") + m_sslProblem;
    switch (m_lastError) {
    case QXmppClient::SocketError:
        return (wasConnected ? QStringLiteral("lost the connection to ")
                             : QStringLiteral("cannot reach the server ")) +
               server + QStringLiteral(": ") + m_client.socketErrorString();
    case QXmppClient::KeepAliveError:
        return QStringLiteral("the server ") + server + QStringLiteral(" stopped answering");
    case QXmppClient::XmppStreamError:
        return streamErrorReason(server);
    case QXmppClient::NoError:
        break;
    }
    if (!m_lastWarning.isEmpty())
        return QStringLiteral("the connection to ") + server + QStringLiteral(" was closed: ") +
               m_lastWarning;
    return QStringLiteral("the server ") + server + QStringLiteral(" closed the connection");
}

QString XmppConnection::streamErrorReason(const QString &server)
{
    if (m_client.xmppStreamError() == QXmppStanza::Error::NotAuthorized)
        return QStringLiteral("the server refused the login of ") + m_account.jid +
               QStringLiteral(": not-authorized (a wrong password or no such account)");
    QXmppStanza::Error error;
    error.setCondition(m_client.xmppStreamError());
    return QStringLiteral("the server ") + server + QStringLiteral(" ended the stream: ") +
           conditionName(error);
}
