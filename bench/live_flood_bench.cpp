// The bot's own CPU time for each message of a flood into a guarded room, as the whole
// `vesk-host connect` process spends it on a real Prosody: the socket read, the stanza's
// parse, the bridge, the plug-in and its log. Two bots guard the room side by side, one
// recording the session (--record) and one not, so that both take the same flood at the
// same time under the same load of the machine: the row's time is the recording bot's CPU
// time per message, `plain_us` the other's, `x_plain` the ratio. CPU time of every thread of
// each bot, taken from the kernel between their joins and the flood's last message
// handled; the sender and the server are other processes.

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
        for (const char *name : {"bot", "watcher", "anna", "ola"}) {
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

QStringList botArguments(const QTemporaryDir &work, const XmppTestServer &server,
                         const QString &user, bool recorded)
{
    writeFile(work.filePath(QStringLiteral("bot.password")), passwordOf(user).toUtf8() + "\n");
    QFile::setPermissions(work.filePath(QStringLiteral("bot.password")),
                          QFile::ReadOwner | QFile::WriteOwner);
    const QJsonObject account{{QStringLiteral("jid"), user + QStringLiteral("@localhost")},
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

// A bot started in a folder of its own and joined to the room; null when it did not join.
std::unique_ptr<BotProcess> joinedBot(const QTemporaryDir &work, const XmppTestServer &server,
                                      const QString &user, bool recorded)
{
    auto bot = std::make_unique<BotProcess>();
    bot->start(work.path(), botArguments(work, server, user, recorded));
    if (!bot->waitForAction(joinedAction(room), 20000))
        return nullptr;
    return bot;
}

void BM_LiveFloodRecorded(benchmark::State &state)
{
    FloodServer &flood = floodServer();
    if (!flood.error.isEmpty()) {
        state.SkipWithError(flood.error.toUtf8().constData());
        return;
    }
    double plainSeconds = 0;
    double recordedSeconds = 0;
    for (auto _ : state) {
        QTemporaryDir plainWork;
        QTemporaryDir recordedWork;
        const auto plain = joinedBot(plainWork, flood.server, QStringLiteral("watcher"), false);
        const auto recorded = joinedBot(recordedWork, flood.server, QStringLiteral("bot"), true);
        if (!plain || !recorded) {
            state.SkipWithError("a bot did not join the room");
            return;
        }
        const qint64 plainBefore = cpuNanoseconds(plain->processId());
        const qint64 recordedBefore = cpuNanoseconds(recorded->processId());
        for (int index = 0; index < floodMessages; ++index)
            flood.sender->say(room, QStringLiteral("a clean message of some forty characters"));
        // Each bot's warning for the last message says that it has handled them all.
        flood.sender->say(room, QStringLiteral("see www.example.com"));
        if (!plain->waitForAction(messageAction(room), 300000) ||
            !recorded->waitForAction(messageAction(room), 300000)) {
            state.SkipWithError("a bot did not answer the flood's last message");
            return;
        }
        const qint64 plainAfter = cpuNanoseconds(plain->processId());
        const qint64 recordedAfter = cpuNanoseconds(recorded->processId());
        if (plainBefore < 0 || recordedBefore < 0 || plainAfter < plainBefore ||
            recordedAfter < recordedBefore) {
            state.SkipWithError("a bot's CPU time could not be read");
            return;
        }
        const int messages = floodMessages + 1;
        plainSeconds += double(plainAfter - plainBefore) / 1e9 / messages;
        recordedSeconds += double(recordedAfter - recordedBefore) / 1e9 / messages;
        state.SetIterationTime(double(recordedAfter - recordedBefore) / 1e9 / messages);
    }
    state.counters["plain_us"] =
        benchmark::Counter(plainSeconds * 1e6, benchmark::Counter::kAvgIterations);
    state.counters["x_plain"] = recordedSeconds / plainSeconds;
}
// One flood per iteration; the time of each is CPU time per message.
BENCHMARK(BM_LiveFloodRecorded)->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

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
