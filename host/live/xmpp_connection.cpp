#include "host/live/xmpp_connection.h"

#include "host/io/console.h"
#include "host/live/xmpp_names.h"

#include <QXmppConfiguration.h>
#include <QXmppLogger.h>
#include <QXmppPingIq.h>
#include <QXmppUtils.h>

#include <QEventLoop>
#include <QHostAddress>
#include <QSslConfiguration>

#include <algorithm>

namespace {

constexpr int stopWaitMs = 2000;
// QXmpp gives up on a connection attempt that hangs only after the socket's own timeouts.
constexpr int connectTimeoutMs = 20 * 1000;

QString seconds(int milliseconds) { return QString::number(milliseconds / 1000.0, 'g', 3); }

} // namespace

XmppConnection::XmppConnection(QXmppClient &client, const XmppAccount &account, qint64 queueBytes,
                               QObject *parent)
    : QObject(parent)
    , m_client(client)
    , m_account(account)
    , m_queue(queueBytes)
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
    connect(&m_client, &QXmppClient::iqReceived, this, &XmppConnection::onIq);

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
    forgetMarks();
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

void XmppConnection::stop(const std::function<void()> &farewell,
                          const std::function<bool()> &farewellTaken)
{
    m_states.stop();
    m_retryTimer.stop();
    if (m_client.state() == QXmppClient::DisconnectedState)
        return;
    if (m_client.isConnected() && farewell) {
        farewell();
        awaitFarewell(farewellTaken);
    }
    QEventLoop loop;
    QTimer::singleShot(stopWaitMs, &loop, &QEventLoop::quit);
    connect(&m_client, &QXmppClient::disconnected, &loop, &QEventLoop::quit);
    m_client.disconnectFromServer();
    if (m_client.state() != QXmppClient::DisconnectedState)
        loop.exec();
    drop(m_queue.takeAll(), Unsent::Lost);
}

// A stream closed at once can overtake the leaving: the server may read the end of the
// connection before the last presences, and a server that keeps sessions for resumption
// then keeps the bot in the rooms. Connected after the bridge, this runs after the bridge
// has followed each presence.
void XmppConnection::awaitFarewell(const std::function<bool()> &farewellTaken)
{
    if (farewellTaken())
        return;
    QEventLoop loop;
    QTimer::singleShot(stopWaitMs, &loop, &QEventLoop::quit);
    connect(&m_client, &QXmppClient::disconnected, &loop, &QEventLoop::quit);
    connect(&m_client, &QXmppClient::presenceReceived, &loop, [&] {
        if (farewellTaken())
            loop.quit();
    });
    loop.exec();
}

bool XmppConnection::post(std::unique_ptr<QXmppStanza> stanza, OutgoingKind kind,
                          UnsentHandler unsent)
{
    if (!m_client.isConnected())
        return false;
    QueuedStanza entry;
    entry.bytes = serializedSize(*stanza);
    entry.stanza = std::move(stanza);
    entry.kind = kind;
    entry.unsent = std::move(unsent);
    drop(m_queue.push(std::move(entry)), Unsent::Dropped);
    sendQueued();
    return true;
}

void XmppConnection::sendQueued()
{
    while (!m_queue.isEmpty() && m_handedBytes - m_readBytes < unreadWindowBytes) {
        QueuedStanza next = m_queue.pop();
        if (!m_client.isConnected() || !m_client.sendPacket(*next.stanza)) {
            std::vector<QueuedStanza> unsent;
            unsent.push_back(std::move(next));
            drop(std::move(unsent), Unsent::Lost);
            continue;
        }
        m_handedBytes += next.bytes;
        if (m_handedBytes - m_markedBytes >= unreadWindowBytes / 2)
            sendReadMark();
    }
    // A full window waits for the answer to a mark after all it holds.
    if (!m_queue.isEmpty() && m_handedBytes > m_markedBytes)
        sendReadMark();
}

void XmppConnection::sendReadMark()
{
    QXmppPingIq ping;
    ping.setTo(QXmppUtils::jidToDomain(m_account.jid));
    if (!m_client.sendPacket(ping))
        return;
    m_markedBytes = m_handedBytes;
    m_readMarks.emplace_back(ping.id(), m_handedBytes);
}

void XmppConnection::onIq(const QXmppIq &iq)
{
    // A result or an error alike: the server has read what came before the ping.
    if (iq.type() != QXmppIq::Result && iq.type() != QXmppIq::Error)
        return;
    const auto answered = std::find_if(
        m_readMarks.cbegin(), m_readMarks.cend(),
        [&iq](const std::pair<QString, qint64> &mark) { return mark.first == iq.id(); });
    if (answered == m_readMarks.cend())
        return;
    m_readBytes = answered->second;
    m_readMarks.erase(m_readMarks.cbegin(), answered + 1);
    sendQueued();
}

void XmppConnection::forgetMarks()
{
    m_handedBytes = 0;
    m_readBytes = 0;
    m_markedBytes = 0;
    m_readMarks.clear();
}

void XmppConnection::drop(std::vector<QueuedStanza> entries, Unsent why)
{
    for (QueuedStanza &entry : entries) {
        if (why == Unsent::Dropped)
            emit dropped(entry.kind, QXmppUtils::jidToBareJid(entry.stanza->to()),
                         ++m_droppedCount);
        if (entry.unsent)
            entry.unsent(why);
    }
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
    drop(m_queue.takeAll(), Unsent::Lost);
    forgetMarks();
    switch (m_states.failed()) {
    case ConnectionStates::Failure::StartFailed:
        emit startFailed(failureReason(false) + tlsHint());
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

QString XmppConnection::tlsHint() const
{
    const bool tlsFailed = !m_sslProblem.isEmpty() || m_lastWarning.contains(QLatin1String("TLS"));
    if (!m_account.tlsRequired || !tlsFailed || !QHostAddress(m_account.host).isLoopback())
        return QString();
    return QStringLiteral("; a server on loopback without TLS (a local trial) takes "
                          "\"tls\": \"disabled\" in the account file");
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
