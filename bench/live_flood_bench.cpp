// The bot's own CPU time for each message of a flood into a guarded room, as the whole
// `vesk-host connect` process spends it on a real Prosody: the socket read, the stanza's
// parse, the bridge, the plug-in and its log, and with `/1` a recording of the session
// (--record). The time reported per message is CPU time of every thread of the bot,
// taken from the kernel between the bot's join and the flood's last message handled; the
// sender and the server are other processes.

#include "tests/host/live/bot_process.h"
#include "tests/host/live/chat_user.h"
#include "tests/host/live/event_wait.h"
#include "tests/host/live/prosody_server.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

const QString room = QStringLiteral("lobby@conference.localhost");
constexpr int floodMessages = 50000;

QString passwordOf(const QString &user) { return user + QStringLiteral("-Pa55-w0rd"); }

// Nanoseconds on a CPU so far, summed over the threads of process `pid`; -1 when unknown.
qint64 cpuNanoseconds(qint64 pid)
{
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    qint64 total = 0;
    const QStringList threads = QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    if (threads.isEmpty())
        return -1;
    for (const QString &thread : threads) {
        QFile schedstat(tasks + QLatin1Char('/') + thread + QStringLiteral("/schedstat"));
        if (!schedstat.open(QIODevice::ReadOnly))
            return -1;
        total += schedstat.readAll().split(' ').value(0).toLongLong();
    }
    return total;
}

// One Prosody for the whole program: the room made by its owner, and the sender in it, a
// participant whom the rules apply to.
struct FloodServer {
    ProsodyServer server;
    std::unique_ptr<ChatUser> owner;
    std::unique_ptr<ChatUser> sender;
    QString error;

    FloodServer()
    {
        for (const char *name : {"bot", "anna", "ola"}) {
            if (!server.addAccount(QLatin1String(name), passwordOf(QLatin1String(name))))
                error = server.errorText();
        }
        if (error.isEmpty() && !server.start())
            error = server.errorText();
        if (!error.isEmpty())
            return;
        owner =
            std::make_unique<ChatUser>(QStringLiteral("anna"), passwordOf(QStringLiteral("anna")),
                                       server.port(), server.address());
        sender =
            std::make_unique<ChatUser>(QStringLiteral("ola"), passwordOf(QStringLiteral("ola")),
                                       server.port(), server.address());
        if (!owner->login() || !owner->join(room, QStringLiteral("anna")) || !sender->login() ||
            !sender->join(room, QStringLiteral("ola")))
            error = QStringLiteral("the room could not be made and joined");
    }
};

FloodServer &floodServer()
{
    static FloodServer started;
    return started;
}

void writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(content);
}

QStringList botArguments(const QTemporaryDir &work, const XmppTestServer &server, bool recorded)
{
    writeFile(work.filePath(QStringLiteral("bot.password")),
              passwordOf(QStringLiteral("bot")).toUtf8() + "\n");
    QFile::setPermissions(work.filePath(QStringLiteral("bot.password")),
                          QFile::ReadOwner | QFile::WriteOwner);
    const QJsonObject account{{QStringLiteral("jid"), QStringLiteral("bot@localhost")},
                              {QStringLiteral("password_file"), QStringLiteral("bot.password")},
                              {QStringLiteral("server"),
                               QStringLiteral("%1:%2").arg(server.address()).arg(server.port())},
                              {QStringLiteral("tls"), QStringLiteral("disabled")},
                              {QStringLiteral("rooms"), QJsonArray{room}}};
    writeFile(work.filePath(QStringLiteral("bot.account.json")), QJsonDocument(account).toJson());
    const QJsonObject settings{{QStringLiteral("rooms"), room},
                               {QStringLiteral("ban_linki"), true},
                               {QStringLiteral("ost_set"), true}};
    writeFile(work.filePath(QStringLiteral("room.settings.json")),
              QJsonDocument(settings).toJson());
    QStringList arguments{
        QStringLiteral("--account"),  work.filePath(QStringLiteral("bot.account.json")),
        QStringLiteral("--settings"), work.filePath(QStringLiteral("room.settings.json")),
        QStringLiteral("--output"),   QStringLiteral("jsonl")};
    if (recorded)
        arguments << QStringLiteral("--record") << work.filePath(QStringLiteral("room.jsonl"));
    return arguments;
}

void BM_LiveFloodBotCpu(benchmark::State &state)
{
    FloodServer &flood = floodServer();
    if (!flood.error.isEmpty()) {
        state.SkipWithError(flood.error.toUtf8().constData());
        return;
    }
    const bool recorded = state.range(0) != 0;
    for (auto _ : state) {
        QTemporaryDir work;
        BotProcess bot;
        bot.start(work.path(), botArguments(work, flood.server, recorded));
        if (!bot.waitForAction(joinedAction(room), 20000)) {
            state.SkipWithError("the bot did not join the room");
            return;
        }
        const qint64 before = cpuNanoseconds(bot.processId());
        for (int index = 0; index < floodMessages; ++index)
            flood.sender->say(room, QStringLiteral("a clean message of some forty characters"));
        // The bot's warning for the last message says that it has handled them all.
        flood.sender->say(room, QStringLiteral("see www.example.com"));
        if (!bot.waitForAction(messageAction(room), 300000)) {
            state.SkipWithError("the bot did not answer the flood's last message");
            return;
        }
        const qint64 after = cpuNanoseconds(bot.processId());
        if (before < 0 || after < before) {
            state.SkipWithError("the bot's CPU time could not be read");
            return;
        }
        state.SetIterationTime(double(after - before) / 1e9 / (floodMessages + 1));
        bot.stop();
    }
    state.counters["messages"] = floodMessages + 1;
}
// One flood per repetition; the time of each is CPU time per message.
BENCHMARK(BM_LiveFloodBotCpu)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    if (qEnvironmentVariableIsEmpty("KESTRIX_BIN_DIR"))
        qputenv("KESTRIX_BIN_DIR",
                QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath().toLocal8Bit());
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
