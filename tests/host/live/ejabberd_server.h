// A real ejabberd for one test: an Erlang node started directly with `erl` from a
// throw-away configuration, data (Mnesia) and log folder, listening for clients on a free
// port of its loopback address, with no port mapper (epmd): the node's distribution port
// is given on the command line. The VM runs in a process group of its own that dies with
// the test process; it is killed, its files removed, when the object goes.
//
// Two objects make a cluster: the second is made with the first as its peer (same
// cookie and distribution port, another loopback address) and joins it after its start.
#pragma once

#include "tests/host/live/ended_with_tests.h"
#include "tests/host/live/xmpp_test_server.h"

#include <QList>
#include <QPair>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

class EjabberdServer : public XmppTestServer {
public:
    explicit EjabberdServer(const QString &address = QStringLiteral("127.0.0.1"),
                            const EjabberdServer *clusterPeer = nullptr);
    ~EjabberdServer() override;
    EjabberdServer(const EjabberdServer &) = delete;
    EjabberdServer &operator=(const EjabberdServer &) = delete;

    QString name() const override { return QStringLiteral("ejabberd"); }
    bool addAccount(const QString &user, const QString &password) override;
    bool requireTls() override;
    // A shaper for the client connections, with the accounts of `unlimitedJids` exempt.
    void limitClientRate(int bytesPerSecond, const QStringList &unlimitedJids) override;
    void restrictRoomCreation(const QString &creator) override;
    // Whether new rooms archive their messages (the default) or keep no archive at all;
    // call before start().
    void setRoomsArchive(bool archive);
    bool start() override;
    void stop() override;
    void kill() override;
    // Joins the peer given at construction (its cluster); call after start().
    bool joinCluster();

    QString address() const override { return m_address; }
    int port() const override { return m_port; }
    QString folder() const override { return m_folder.path(); }
    QString errorText() const override { return m_error; }
    QString nodeName() const { return QStringLiteral("ejabberd@") + m_address; }

private:
    // The VM leads a process group of its own, so that stopping it reaches every program
    // it started, and is killed when the test process ends, even by a crash.
    class VmProcess : public EndedWithTests {
    protected:
        void setupChildProcess() override;
    };

    bool startOnce();
    bool writeConfig();
    QString listenerConfig() const;
    QString accessConfig() const;
    QStringList nodeArguments(const QString &node) const;
    QProcessEnvironment environment() const;
    // Runs an ejabberdctl command on the running node.
    bool control(const QStringList &command);
    QString startScript() const;
    QString logTail() const;
    void killGroup();

    QTemporaryDir m_folder;
    VmProcess m_process;
    QString m_address;
    const EjabberdServer *m_clusterPeer = nullptr; // started first; its distribution port is ours
    QString m_peerNode;                            // empty: not part of a cluster
    QString m_cookie;
    int m_distributionPort = 0;
    int m_port = 0;
    QStringList m_certificateFiles; // empty: plain connections
    QString m_roomCreator;          // empty: every local account creates rooms
    int m_clientRate = 0;           // bytes a second; 0: not limited
    QStringList m_unlimitedJids;
    bool m_roomsArchive = true;
    PortHold m_portHold;             // while stopped
    PortHold m_distributionPortHold; // the same for the nodes' port
    qint64 m_group = 0;              // the VM's process group while it runs
    bool m_started = false;
    QList<QPair<QString, QString>> m_accounts; // created at every start
    QString m_error;
};
