#include "tests/host/live/xmpp_test_server.h"

#include "tests/host/live/ejabberd_server.h"
#include "tests/host/live/prosody_server.h"

#include <QHostAddress>
#include <QTcpServer>

const QString XmppTestServer::domain = QStringLiteral("localhost");
const QString XmppTestServer::mucService = QStringLiteral("conference.localhost");

std::unique_ptr<XmppTestServer> makeServer(Server server)
{
    if (server == Server::Ejabberd)
        return std::make_unique<EjabberdServer>();
    return std::make_unique<ProsodyServer>();
}

const char *serverName(Server server)
{
    return server == Server::Ejabberd ? "Ejabberd" : "Prosody";
}

int freePort(const QString &address)
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress(address), 0))
        return 0;
    return probe.serverPort();
}
