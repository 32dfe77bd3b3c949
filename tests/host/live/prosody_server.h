// A real Prosody for one test: a throw-away configuration and data folder, listening on
// 127.0.0.1 on a free port, with one host "localhost" and its group-chat service
// "conference.localhost". Stopped (and its files removed) when the object goes.
#pragma once

#include "tests/host/live/ended_with_tests.h"
#include "tests/host/live/xmpp_test_server.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

class ProsodyServer : public XmppTestServer {
public:
    // Without requireTls() the server offers no TLS.
    ProsodyServer();
    ~ProsodyServer() override;
    ProsodyServer(const ProsodyServer &) = delete;
    ProsodyServer &operator=(const ProsodyServer &) = delete;

    // Modules for the group-chat service besides its own (such as "muc_mam",
    // "muc_moderation"); call before start().
    void setRoomModules(const QStringList &modules);
    // Options of the group-chat service, as lines of Prosody's configuration
    // ("max_archive_query_results = 250"); call before start().
    void setRoomOptions(const QStringList &lines);
    QString name() const override { return QStringLiteral("Prosody"); }
    // Creates an account; call before start() or while stopped.
    bool addAccount(const QString &user, const QString &password) override;
    bool requireTls() override;
    // Loads `limits`, with the accounts of `unlimitedJids` in its `unlimited_jids`.
    void limitClientRate(int bytesPerSecond, const QStringList &unlimitedJids) override;
    // The creator is made the server's admin, the only one Prosody lets create rooms.
    void restrictRoomCreation(const QString &creator) override;
    bool start() override;
    // SIGTERM: Prosody ends every stream with <system-shutdown/> and exits.
    void stop() override;
    void kill() override;

    QString address() const override { return QStringLiteral("127.0.0.1"); }
    int port() const override { return m_port; }
    QString folder() const override { return m_folder.path(); }
    QString errorText() const override { return m_error; }

private:
    bool startOnce();
    bool writeConfig();

    QTemporaryDir m_folder;
    EndedWithTests m_process;
    bool m_withTls = false;
    QStringList m_roomModules;
    int m_clientRate = 0; // bytes a second; 0: not limited
    QStringList m_unlimitedJids;
    QStringList m_roomOptions;
    QString m_roomCreator; // empty: every account creates rooms
    int m_port = 0;
    PortHold m_portHold; // while stopped
    bool m_started = false;
    QString m_error;
};
