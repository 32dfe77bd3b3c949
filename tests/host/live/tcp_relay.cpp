/*
 * Pairs each client that connects to a loopback port with its own socket to the target port and
 * copies bytes both ways. Everything after construction is driven by socket signals, so the Qt
 * event loop must run for bytes to move. Both sockets of a pair stay in m_sockets until
 * breakConnections() takes them out; the listener stays open then, so a client can come back
 * through the same port.
 */
#include "tests/host/live/tcp_relay.h"

#include <QTcpSocket>

TcpRelay::TcpRelay(int targetPort)
    : m_targetPort(targetPort)
{
    // Port 0 lets the system choose; port() reports the choice.
    m_server.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&m_server, &QTcpServer::newConnection, [this] { accept(); });
}

TcpRelay::~TcpRelay()
{
    breakConnections();
    m_server.close();
}

void TcpRelay::accept()
{
    while (QTcpSocket *client = m_server.nextPendingConnection()) {
        auto *server = new QTcpSocket;
        server->connectToHost(QHostAddress::LocalHost, static_cast<quint16>(m_targetPort));
        m_sockets << client << server;
        // Bytes from the client wait in its buffer until the server side is connected.
        const auto forward = [](QTcpSocket *from, QTcpSocket *to) {
            if (to->state() == QAbstractSocket::ConnectedState)
                to->write(from->readAll());
        };
        QObject::connect(client, &QTcpSocket::readyRead, [=] { forward(client, server); });
        QObject::connect(server, &QTcpSocket::readyRead, [=] { forward(server, client); });
        QObject::connect(server, &QTcpSocket::connected, [=] { forward(client, server); });
        QObject::connect(client, &QTcpSocket::disconnected, server, &QTcpSocket::abort);
        QObject::connect(server, &QTcpSocket::disconnected, client, &QTcpSocket::abort);
    }
}

void TcpRelay::breakConnections()
{
    const QList<QTcpSocket *> sockets = m_sockets;
    m_sockets.clear();
    for (QTcpSocket *socket : sockets) {
        // Removes the socket's signal handlers first, so its abort does not call into its partner.
        socket->disconnect();
        socket->abort();
    }
    for (QTcpSocket *socket : sockets)
        socket->deleteLater();
}
