// A live room for each test: a server of its own (Prosody unless the test names another)
// with the accounts bot, anna, ola and eve, the bot's account and settings files in a
// working folder, the bot as a separate `vesk-host connect` process, and people played by
// QXmpp clients. LiveServersTest runs the same scenario on every server.
#pragma once

#include "tests/host/live/bot_process.h"
#include "tests/host/live/chat_user.h"
#include "tests/host/live/ejabberd_server.h"
#include "tests/host/live/prosody_server.h"
#include "tests/host/live/xmpp_test_server.h"
#include "tests/support/qt_printers.h"

#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <tuple>

class LiveRoomTest : public ::testing::Test {
public:
    static const QString room; // lobby@conference.localhost

protected:
    explicit LiveRoomTest(Server server = Server::Prosody);

    void SetUp() override;
    void TearDown() override;

    // Settings that guard the room against links, warning first, kicking the second
    // time (ban_count2 "0"); `changes` override or add keys.
    static QJsonObject linkSettings(const QJsonObject &changes = QJsonObject());

    // The account file of the bot (plain connection to this server), with `changes`.
    QString writeAccount(const QJsonObject &changes = QJsonObject());
    QString writeSettings(const QJsonObject &settings);
    QString writeFile(const QString &name, const QByteArray &content);
    QString workPath(const QString &name) const { return m_work.filePath(name); }

    // Starts the bot with --output jsonl and waits until it has joined the room.
    void startBot(const QJsonObject &settings, const QStringList &moreArguments = {});
    // A logged-in person (one of anna, ola, eve).
    ChatUser &user(const QString &name);

    // The bot's warnings and replies in the room, as the bot printed them.
    int botMessagesContaining(const QString &part);
    int botKicks(const QString &nick);

    // The Prosody that a Prosody-only test configures (room modules and options).
    ProsodyServer &prosody();
    // The same for ejabberd.
    EjabberdServer &ejabberd();
    bool onEjabberd() const { return m_serverKind == Server::Ejabberd; }

    const Server m_serverKind;
    std::unique_ptr<XmppTestServer> m_ownServer;
    XmppTestServer &m_server;
    BotProcess m_bot;
    QTemporaryDir m_work;
    std::map<QString, std::unique_ptr<ChatUser>> m_users;
};

// A scenario that every server must pass: TEST_P on OnEveryServer<Fixture> (or a
// subclass), instantiated with INSTANTIATE_TEST_SUITE_P(Servers, Suite, everyServer(),
// serverTestName). Fixture is LiveRoomTest or a subclass taking the server.
template <typename Fixture>
class OnEveryServer : public Fixture, public ::testing::WithParamInterface<Server> {
protected:
    OnEveryServer()
        : Fixture(GetParam())
    {}
};
using LiveServersTest = OnEveryServer<LiveRoomTest>;

// The same with a second parameter: ::testing::Combine(everyServer(), ...), named by
// serverCaseName; extra() is the second value.
template <typename Fixture, typename Extra>
class OnEveryServerWith : public Fixture,
                          public ::testing::WithParamInterface<std::tuple<Server, Extra>> {
protected:
    using Param = ::testing::WithParamInterface<std::tuple<Server, Extra>>;
    OnEveryServerWith()
        : Fixture(std::get<0>(Param::GetParam()))
    {}
    static Extra extra() { return std::get<1>(Param::GetParam()); }
};

inline auto everyServer() { return ::testing::Values(Server::Prosody, Server::Ejabberd); }
std::string serverTestName(const ::testing::TestParamInfo<Server> &info);
template <typename Extra>
std::string serverCaseName(const ::testing::TestParamInfo<std::tuple<Server, Extra>> &info)
{
    return serverName(std::get<0>(info.param)) + std::string("_") + std::to_string(info.index);
}

QString passwordOf(const QString &user);
