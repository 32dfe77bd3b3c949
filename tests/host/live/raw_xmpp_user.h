// A person who writes raw XML to the server: a login of its own over a plain socket
// (SCRAM-SHA-1, no TLS), and never a parse of what comes back, so that it can send (and
// be sent back) stanzas that no XML library in the test would survive reading.
#pragma once

#include <QByteArray>
#include <QString>
#include <QTcpSocket>

class RawXmppUser {
public:
    RawXmppUser(const QString &user, const QString &password, int port);

    // Logs in, binds a resource and joins `room` as `nick`; false with errorText() if not.
    bool joinRoom(const QString &room, const QString &nick);
    void send(const QByteArray &xml);
    bool isConnected() const { return m_socket.state() == QAbstractSocket::ConnectedState; }
    QString errorText() const { return m_error; }

private:
    bool logIn();
    bool authenticate();
    // Waits until `part` has arrived since the last wait, keeping what follows it.
    bool waitFor(const QByteArray &part, QByteArray *upTo = nullptr);
    bool fail(const QString &why);

    QString m_user;
    QString m_password;
    int m_port;
    QTcpSocket m_socket;
    QByteArray m_received;
    QString m_error;
};
