// The plug-in's log rotated under a running bot, as logrotate does it: the next event's
// lines are in the file at the log's name, whole and without a hole, what came before is
// in the rotated file, and `--explain` explains the event with no warning about the log.
#include "tests/host/live/live_room_fixture.h"

#include <QFile>
#include <QJsonArray>

namespace {

const QString linkText = QStringLiteral("see www.example.com now");

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

struct Rotation {
    const char *name;
    // Rotates `log` to `rotated`: true when it could.
    bool (*rotate)(const QString &log, const QString &rotated);
};

const Rotation rotations[] = {
    {"copytruncate",
     [](const QString &log, const QString &rotated) {
         return QFile::copy(log, rotated) && QFile(log).resize(0);
     }},
    {"create",
     [](const QString &log, const QString &rotated) {
         QFile made(log);
         return QFile::rename(log, rotated) && made.open(QIODevice::WriteOnly);
     }},
};

void PrintTo(const Rotation &rotation, std::ostream *out) { *out << rotation.name; }

} // namespace

// The plug-in's own file: one server is enough.
class LiveLogRotationTest : public LiveRoomTest, public ::testing::WithParamInterface<Rotation> {};

TEST_P(LiveLogRotationTest, NextEventIsLoggedWholeInTheNewFileAndExplained)
{
    startBot(linkSettings(), {QStringLiteral("--explain")});
    ChatUser &ola = user(QStringLiteral("ola"));
    ASSERT_TRUE(ola.join(room, QStringLiteral("ola")));
    ola.say(room, QStringLiteral("hello"));
    ASSERT_TRUE(m_bot.waitForAction({{"event", "message"}, {"nick", "ola"}, {"text", "hello"}}));

    const QString log = workPath(QStringLiteral("krx_log.txt"));
    const QString rotated = workPath(QStringLiteral("krx_log.txt.1"));
    const QByteArray beforeRotation = fileBytes(log);
    ASSERT_TRUE(GetParam().rotate(log, rotated));
    ola.say(room, linkText);
    ASSERT_TRUE(ola.waitForMessage(room, QStringLiteral("bot"), QStringLiteral("OSTRZEGAM")));
    ASSERT_TRUE(m_bot.waitForAction({{"event", "message"}, {"nick", "ola"}, {"text", linkText}}));

    const QByteArray written = fileBytes(log);
    EXPECT_TRUE(fileBytes(rotated).startsWith(beforeRotation));
    EXPECT_FALSE(written.contains('\0'));
    // The message is the first event after the rotation.
    EXPECT_TRUE(written.startsWith("CONF_MSG_RECVD signal \n")) << written.toStdString();
    EXPECT_TRUE(written.contains("msg is not mine msg and is not from admin"));
    for (const QJsonObject &event : m_bot.actions()) {
        if (event.value("event") != "message" || event.value("text") != linkText)
            continue;
        QByteArray explained;
        for (const QJsonValue &line : event.value("log").toArray())
            explained += line.toString().toLatin1();
        EXPECT_TRUE(written.startsWith(explained)) << explained.toStdString();
        EXPECT_TRUE(explained.contains("msg is not mine msg and is not from admin"));
        const QJsonArray actions = event.value("actions").toArray();
        ASSERT_EQ(actions.size(), 1);
        EXPECT_EQ(actions.first().toObject().value("sanction").toString(), "warning");
        EXPECT_EQ(actions.first().toObject().value("rule").toString(), "links");
    }

    ASSERT_TRUE(m_bot.stop());
    // A log problem under --explain is a warning on standard error and exit status 4.
    EXPECT_EQ(m_bot.exitCode(), 0) << m_bot.errText().toStdString();
    EXPECT_FALSE(m_bot.errText().contains("krx_log.txt")) << m_bot.errText().toStdString();
    // The bot's end is logged in the file it now writes.
    EXPECT_TRUE(fileBytes(log).endsWith("Vesk Quiting - Kestrix Plugin 0.0.11 logging stopped. \n"))
        << fileBytes(log).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Logrotate, LiveLogRotationTest, ::testing::ValuesIn(rotations),
                         [](const ::testing::TestParamInfo<Rotation> &info) {
                             return std::string(info.param.name);
                         });
