// A TCP relay on 127.0.0.1 between a client and a server, whose connections a test can
// break at once: both ends see the connection drop, and neither sees the stream end.
#pragma once

#include <QList>
#include <QTcpServer>

class QTcpSocket;

class TcpRelay {
public:
    explicit TcpRelay(int targetPort);
    ~TcpRelay();
    TcpRelay(const TcpRelay &) = delete;
    TcpRelay &operator=(const TcpRelay &) = delete;

    int port() const { return m_server.serverPort(); }
    void breakConnections();

private:
    void accept();

    int m_targetPort;
    QTcpServer m_server;
    QList<QTcpSocket *> m_sockets;
};
