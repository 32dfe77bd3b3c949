/*
 * Gives the tests one way to get a server of either kind, and the certificate and port helpers for
 * running it. The port helpers cover different moments: finding a free number, keeping a number
 * occupied without serving it, and telling whether a given process listens on it. That last check
 * reads Linux's /proc, so it depends on that platform.
 */
#include "tests/host/live/xmpp_test_server.h"

#include "tests/host/live/ejabberd_server.h"
#include "tests/host/live/prosody_server.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QSet>
#include <QTcpServer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

const QString XmppTestServer::domain = QStringLiteral("localhost");
const QString XmppTestServer::mucService = QStringLiteral("conference.localhost");

bool XmppTestServer::makeCertificate(const QString &keyFile, QString *error) const
{
    QProcess openssl;
    // Puts openssl's error output into what readAll() returns, so the message below can carry it.
    openssl.setProcessChannelMode(QProcess::MergedChannels);
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                   QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-days"),
                   QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=localhost"),
                   QStringLiteral("-addext"),
                   QStringLiteral("subjectAltName=DNS:localhost,IP:127.0.0.1"),
                   QStringLiteral("-keyout"), keyFile, QStringLiteral("-out"), caFile()});
    // waitForFinished() is also false when openssl cannot be started or takes over 15 seconds, so
    // the exit code is looked at only after a finished run.
    if (!openssl.waitForFinished(15000) || openssl.exitCode() != 0) {
        *error = QStringLiteral("openssl req failed: ") + QString::fromUtf8(openssl.readAll());
        return false;
    }
    return true;
}

std::unique_ptr<XmppTestServer> makeServer(Server server)
{
    if (server == Server::Ejabberd)
        return std::make_unique<EjabberdServer>();
    // Any value but Ejabberd ends up here, and likewise in serverName(), so a new server needs a
    // branch in both.
    return std::make_unique<ProsodyServer>();
}

const char *serverName(Server server)
{
    return server == Server::Ejabberd ? "Ejabberd" : "Prosody";
}

// Returns 0 when the address cannot be bound. The probe closes on return, so the number is not
// reserved for the caller.
int freePort(const QString &address)
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress(address), 0))
        return 0;
    return probe.serverPort();
}

bool listensOn(qint64 pid, int port)
{
    // The inodes of the sockets listening (state 0A) on the port, as the kernel lists them.
    QSet<QByteArray> listening;
    // The tables give ports as four upper-case hex digits: 5222 becomes ":1466" and 80 becomes
    // ":0050".
    const QByteArray portSuffix =
        ':' + QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
    for (const char *table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        QFile file{QString::fromLatin1(table)};
        if (!file.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &line : file.readAll().split('\n')) {
            const QList<QByteArray> fields = line.simplified().split(' ');
            // Field 1 is the local address, 3 the state and 9 the inode; the size check skips the
            // empty last line.
            if (fields.size() > 9 && fields.at(1).endsWith(portSuffix) && fields.at(3) == "0A")
                listening.insert("socket:[" + fields.at(9) + ']');
        }
    }
    const QString fds = QStringLiteral("/proc/%1/fd").arg(pid);
    // System is needed because socket descriptors are links to names that do not exist as files,
    // which QDir otherwise leaves out.
    for (const QString &fd : QDir(fds).entryList(QDir::AllEntries | QDir::System)) {
        char target[64];
        const ssize_t size = ::readlink(QFile::encodeName(fds + QLatin1Char('/') + fd).constData(),
                                        target, sizeof target);
        // readlink() adds no terminating zero, so the length it returns bounds the comparison with
        // entries such as "socket:[12345]".
        if (size > 0 && listening.contains(QByteArray(target, int(size))))
            return true;
    }
    return false;
}

// Binds without listening, so the port is taken but connections to it are refused. A port held
// earlier is given up first; if the address does not parse or the bind fails, nothing is held.
void PortHold::hold(const QString &address, int port)
{
    release();
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_port = htons(quint16(port));
    if (::inet_pton(AF_INET, address.toLatin1().constData(), &where.sin_addr) != 1)
        return;
    // Without SO_REUSEADDR, so that no other socket may bind the port beside it.
    m_socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_socket >= 0 &&
        ::bind(m_socket, reinterpret_cast<const sockaddr *>(&where), sizeof where) != 0)
        release();
}

void PortHold::release()
{
    if (m_socket >= 0)
        ::close(m_socket);
    // -1 marks that nothing is held, so a repeated release() closes nothing twice.
    m_socket = -1;
}
