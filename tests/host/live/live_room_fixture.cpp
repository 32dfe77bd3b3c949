/*
 * Gives each live test a running server with accounts, a bot process it can start and chat users
 * who log in when first asked for. The constructor only makes the server, so a subclass can
 * configure it before SetUp() adds the accounts and starts it. A test that needs a special account
 * file writes it before startBot(), which otherwise writes the default one. The two counters read
 * the actions from the bot's jsonl output, so they depend on a bot started in that form.
 */
#include "tests/host/live/live_room_fixture.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

const QString LiveRoomTest::room = QStringLiteral("lobby@conference.localhost");

// Derived from the name alone, so the accounts made in SetUp(), the bot's password file and the
// logins in user() agree without a shared table.
QString passwordOf(const QString &user) { return user + QStringLiteral("-Pa55-w0rd"); }

// GoogleTest appends this to the test's name, so it must be unique and hold only letters, digits
// and underscores.
std::string serverTestName(const ::testing::TestParamInfo<Server> &info)
{
    return serverName(info.param);
}

// m_server refers to the object m_ownServer holds. Members are initialised in the order of their
// declaration, so m_ownServer has to stay before m_server in the class.
LiveRoomTest::LiveRoomTest(Server server)
    : m_serverKind(server)
    , m_ownServer(makeServer(server))
    , m_server(*m_ownServer)
{}

// The cast is on a reference, so a call on another server throws std::bad_cast instead of giving a
// null pointer.
ProsodyServer &LiveRoomTest::prosody()
{
    // Only tests of Prosody's own modules ask; they run on the default server.
    return dynamic_cast<ProsodyServer &>(m_server);
}

EjabberdServer &LiveRoomTest::ejabberd() { return dynamic_cast<EjabberdServer &>(m_server); }

// A failed ASSERT here makes GoogleTest skip the test body, but TearDown() still runs.
void LiveRoomTest::SetUp()
{
    ASSERT_TRUE(m_work.isValid());
    for (const char *name : {"bot", "anna", "ola", "eve"})
        ASSERT_TRUE(m_server.addAccount(QLatin1String(name), passwordOf(QLatin1String(name))))
            << m_server.errorText().toStdString();
    ASSERT_TRUE(m_server.start()) << m_server.errorText().toStdString();
}

// The bot and the people go before the server, so that they close their connections while it still
// answers.
void LiveRoomTest::TearDown()
{
    m_bot.stop();
    m_users.clear();
    m_server.stop();
}

QJsonObject LiveRoomTest::linkSettings(const QJsonObject &changes)
{
    QJsonObject settings{{QStringLiteral("rooms"), room},
                         {QStringLiteral("ban_linki"), true},
                         {QStringLiteral("ost_set"), true},
                         {QStringLiteral("ban_count2"), QStringLiteral("0")}};
    // insert() replaces a key that is already there: {"ban_linki": false} turns that one off and
    // keeps the other three. A null value is stored as null, unlike in writeAccount().
    for (auto change = changes.begin(); change != changes.end(); ++change)
        settings.insert(change.key(), change.value());
    return settings;
}

// Replaces an existing file and returns its full path. The function returns a value, so it can
// only use EXPECT: a failed open marks the test as failed but does not end it.
QString LiveRoomTest::writeFile(const QString &name, const QByteArray &content)
{
    QFile file(m_work.filePath(name));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
    return file.fileName();
}

QString LiveRoomTest::writeAccount(const QJsonObject &changes)
{
    // The file is written first, as the argument of setPermissions(), and then limited to its
    // owner.
    QFile::setPermissions(writeFile(QStringLiteral("bot.password"),
                                    passwordOf(QStringLiteral("bot")).toUtf8() + "\n"),
                          QFile::ReadOwner | QFile::WriteOwner);
    QJsonObject account{{QStringLiteral("jid"), QStringLiteral("bot@localhost")},
                        {QStringLiteral("password_file"), QStringLiteral("bot.password")},
                        {QStringLiteral("server"),
                         QStringLiteral("%1:%2").arg(m_server.address()).arg(m_server.port())},
                        {QStringLiteral("tls"), QStringLiteral("disabled")},
                        {QStringLiteral("rooms"), QJsonArray{room}}};
    // A null change removes a key: {"tls": null} gives an account without `tls`. An array replaces
    // the default one whole, so a test that lists other rooms must name `room` again if it wants
    // it.
    for (auto change = changes.begin(); change != changes.end(); ++change) {
        if (change.value().isUndefined() || change.value().isNull())
            account.remove(change.key());
        else
            account.insert(change.key(), change.value());
    }
    return writeFile(QStringLiteral("bot.account.json"), QJsonDocument(account).toJson());
}

QString LiveRoomTest::writeSettings(const QJsonObject &settings)
{
    return writeFile(QStringLiteral("room.settings.json"), QJsonDocument(settings).toJson());
}

// An account file already in the folder is used as it stands. The final ASSERT leaves only this
// function, so the calling test runs on after a failure. Only `room` is waited for; other rooms in
// the account need their own wait.
void LiveRoomTest::startBot(const QJsonObject &settings, const QStringList &moreArguments)
{
    const QString account = QFile::exists(workPath(QStringLiteral("bot.account.json")))
                                ? workPath(QStringLiteral("bot.account.json"))
                                : writeAccount();
    m_bot.start(m_work.path(), QStringList{QStringLiteral("--account"), account,
                                           QStringLiteral("--settings"), writeSettings(settings),
                                           QStringLiteral("--output"), QStringLiteral("jsonl")} +
                                   moreArguments);
    ASSERT_TRUE(m_bot.waitForAction(joinedAction(room))) << m_bot.errText().toStdString();
}

// Later calls with the same name return the same session, and the reference holds until
// TearDown(). A failed login is recorded and the user is kept, so the login is not tried again.
ChatUser &LiveRoomTest::user(const QString &name)
{
    auto found = m_users.find(name);
    if (found == m_users.end()) {
        auto created =
            std::make_unique<ChatUser>(name, passwordOf(name), m_server.port(), m_server.address());
        EXPECT_TRUE(created->login()) << name.toStdString();
        found = m_users.emplace(name, std::move(created)).first;
    }
    return *found->second;
}

// Counts what the bot has printed up to now, so a message still expected needs a waitUntil()
// around the call.
int LiveRoomTest::botMessagesContaining(const QString &part)
{
    int count = 0;
    for (const QJsonObject &action : m_bot.actions()) {
        if (action.value(QLatin1String("action")) == QLatin1String("message") &&
            action.value(QLatin1String("text")).toString().contains(part))
            ++count;
    }
    return count;
}

// A kick is printed as an "xml" action with a "kick" object. Other xml actions have no such
// object, give an undefined nick and are not counted.
int LiveRoomTest::botKicks(const QString &nick)
{
    int count = 0;
    for (const QJsonObject &action : m_bot.actions()) {
        if (action.value(QLatin1String("action")) == QLatin1String("xml") &&
            action.value(QLatin1String("kick")).toObject().value(QLatin1String("nick")) == nick)
            ++count;
    }
    return count;
}
