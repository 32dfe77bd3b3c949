// The bot as a service: readiness told to the service manager once every room has
// answered the bot's join, and the stop; the log rotated by the logrotate snippet while
// the bot runs, the bot writing on into the file it keeps open.
#include "tests/host/live/live_room_fixture.h"

#include "tests/host/live/event_wait.h"
#include "tests/support/notify_socket.h"

#include <QFile>
#include <QJsonArray>
#include <QProcess>

#include <grp.h>
#include <pwd.h>
#include <string>
#include <unistd.h>

namespace {

const QString linkText = QStringLiteral("free stuff at www.example.net");
const QByteArray warnedLine = "User is not in warned database - warning him for links in msg";
const QByteArray kickedLine = "User is in warned database - kicking for links in msg";

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// What the service manager is told, and the log's rotation: the bot's side alone, the
// rooms' answers being the same on both servers (LiveRoomsTest).
class LiveServiceTest : public LiveRoomTest {};

TEST_F(LiveServiceTest, ReadyOnceEveryRoomHasAnsweredAndStoppingAtTheEnd)
{
    const QString staff = QStringLiteral("staff@conference.localhost");
    ChatUser &anna = user(QStringLiteral("anna"));
    ASSERT_TRUE(anna.join(staff, QStringLiteral("anna")));
    ASSERT_TRUE(anna.configureRoom(staff, {{QStringLiteral("membersonly"), "1"}}));
    writeAccount({{QStringLiteral("rooms"), QJsonArray{room, staff}}});
    NotifySocket manager(m_work.filePath(QStringLiteral("notify")).toStdString());
    ASSERT_TRUE(manager.bound());

    startBot(linkSettings({{QStringLiteral("rooms"), room + QLatin1Char(',') + staff}}));
    std::string ready;
    ASSERT_TRUE(waitUntil([&] { return !(ready = manager.received()).empty(); }));
    EXPECT_EQ(ready, "READY=1\nSTATUS=every room has answered the bot's join");
    // Both answers were printed before the bot said so.
    EXPECT_TRUE(m_bot.waitForAction({{QStringLiteral("action"), QStringLiteral("room")},
                                     {QStringLiteral("room"), staff},
                                     {QStringLiteral("state"), QStringLiteral("refused")}},
                                    2000));

    ASSERT_TRUE(m_bot.stop());
    EXPECT_EQ(manager.received(), "STOPPING=1");
    EXPECT_EQ(manager.received(), "");
}

TEST_F(LiveServiceTest, TheSnippetRotatesTheLogUnderARunningBot)
{
    startBot(linkSettings());
    ChatUser &ola = user(QStringLiteral("ola"));
    ASSERT_TRUE(ola.join(room, QStringLiteral("ola")));
    ola.say(room, linkText);
    ASSERT_TRUE(ola.waitForMessage(room, QStringLiteral("bot"), QStringLiteral("OSTRZEGAM")));
    const QString log = workPath(QStringLiteral("krx_log.txt"));
    ASSERT_TRUE(waitUntil([&] { return readAll(log).contains(warnedLine); }));

    // The installed snippet, pointed at this bot's folder and run as this user.
    QFile snippet(QStringLiteral(HOST_SOURCE_DIR "/packaging/kestrix-guard.logrotate"));
    ASSERT_TRUE(snippet.open(QIODevice::ReadOnly));
    QByteArray config = snippet.readAll();
    config.replace("/var/lib/kestrix-guard/*/krx_log.txt", log.toUtf8());
    const passwd *owner = ::getpwuid(::getuid());
    const group *ownGroup = ::getgrgid(::getgid());
    ASSERT_TRUE(owner != nullptr && ownGroup != nullptr);
    config.replace("su kestrix-guard kestrix-guard", QByteArray("su ") +
                                                         QByteArray(owner->pw_name) + ' ' +
                                                         QByteArray(ownGroup->gr_name));
    const QString configPath = writeFile(QStringLiteral("logrotate.conf"), config);
    QProcess logrotate;
    logrotate.setProcessChannelMode(QProcess::MergedChannels);
    logrotate.start(QStringLiteral("logrotate"),
                    {QStringLiteral("-f"), QStringLiteral("-s"),
                     workPath(QStringLiteral("logrotate.status")), configPath});
    ASSERT_TRUE(logrotate.waitForFinished(10000));
    ASSERT_EQ(logrotate.exitCode(), 0) << logrotate.readAll().toStdString();

    const QByteArray rotated = readAll(log + QStringLiteral(".1"));
    EXPECT_TRUE(rotated.startsWith("Kestrix Plugin Loaded")) << rotated.left(200).toStdString();
    EXPECT_TRUE(rotated.contains(warnedLine));
    EXPECT_FALSE(readAll(log).contains(warnedLine));

    // The bot writes on into the log it keeps open.
    ola.say(room, linkText);
    EXPECT_TRUE(waitUntil([&] { return ola.removedCode() == 307; }));
    EXPECT_TRUE(waitUntil([&] { return readAll(log).contains(kickedLine); }));
    EXPECT_FALSE(rotated.contains(kickedLine));
}
