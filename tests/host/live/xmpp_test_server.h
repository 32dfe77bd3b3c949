// What a live test needs of the XMPP server it starts: accounts, TLS, a rate limit on
// clients, start, stop, the client port. Every server serves the host "localhost" with
// its group-chat service "conference.localhost" on loopback, from a throw-away folder,
// and leaves nothing running when its object goes.
#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <ostream>

class XmppTestServer {
public:
    static const QString domain;     // "localhost"
    static const QString mucService; // "conference.localhost"

    virtual ~XmppTestServer() = default;

    // "Prosody" or "ejabberd", for messages.
    virtual QString name() const = 0;
    // Creates an account; before start() or while running.
    virtual bool addAccount(const QString &user, const QString &password) = 0;
    // Requires TLS of every client, with a certificate for localhost and 127.0.0.1 signed
    // by itself and trusted through caFile(); call before start().
    virtual bool requireTls() = 0;
    // Reads every client connection but those of `unlimitedJids` at `bytesPerSecond`,
    // after a burst of one second's worth; call before start().
    virtual void limitClientRate(int bytesPerSecond, const QStringList &unlimitedJids) = 0;
    // Lets only `creator` (a bare JID) create rooms; call before start().
    virtual void restrictRoomCreation(const QString &creator) = 0;
    // Starts and waits until the accounts exist and the port takes connections.
    virtual bool start() = 0;
    // SIGTERM: the server ends every stream and exits.
    virtual void stop() = 0;
    // SIGKILL: the connections just break.
    virtual void kill() = 0;

    // The address and port clients connect to.
    virtual QString address() const = 0;
    virtual int port() const = 0;
    virtual QString folder() const = 0;
    virtual QString errorText() const = 0;
    // The certificate of requireTls(), the only one a client needs to trust.
    QString caFile() const { return folder() + QStringLiteral("/cert.pem"); }

protected:
    // Makes the certificate of requireTls() and its key, `keyFile`, with openssl; false
    // with the reason in `error` when it cannot.
    bool makeCertificate(const QString &keyFile, QString *error) const;
};

// The servers the live scenarios run on.
enum class Server { Prosody, Ejabberd };

std::unique_ptr<XmppTestServer> makeServer(Server server);
const char *serverName(Server server);
// For test names: "Prosody", "Ejabberd".
inline void PrintTo(Server server, std::ostream *out) { *out << serverName(server); }
// A free TCP port on `address` (0 when there is none).
int freePort(const QString &address = QStringLiteral("127.0.0.1"));

// Whether process `pid` itself listens on TCP `port`. A server that could not bind its
// port may run on all the same, and the port then answers for another test's server.
bool listensOn(qint64 pid, int port);

// Keeps the port of a stopped server bound, not listening, until it starts again: a
// restart keeps its port, and with tests side by side another server could be handed it
// meanwhile. Connections to it are refused as to no server at all.
class PortHold {
public:
    PortHold() = default;
    ~PortHold() { release(); }
    PortHold(const PortHold &) = delete;
    PortHold &operator=(const PortHold &) = delete;

    // Nothing is held when the port cannot be bound (it is in use still).
    void hold(const QString &address, int port);
    void release();

private:
    int m_socket = -1;
};
