/*
 * Runs the host binary as a child process and gathers its two output streams in byte buffers that
 * keep growing while the object lives. The questions about lines, actions and error text first
 * drain the process and then read the whole buffer again, so answers cover everything printed so
 * far. The waits are those same questions repeated by waitUntil until they hold or time runs out.
 */
#include "tests/host/live/bot_process.h"

#include "tests/host/live/event_wait.h"

#include <QJsonDocument>

namespace {

// A subset test: members that only the action has are ignored, and a pattern member the action
// lacks compares as undefined and fails.
bool matches(const QJsonObject &action, const QJsonObject &pattern)
{
    for (auto member = pattern.begin(); member != pattern.end(); ++member) {
        if (action.value(member.key()) != member.value())
            return false;
    }
    return true;
}

} // namespace

BotProcess::BotProcess()
{
    QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [this] { readAvailable(); });
    QObject::connect(&m_process, &QProcess::readyReadStandardError, [this] { readAvailable(); });
}

BotProcess::~BotProcess()
{
    if (running()) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

void BotProcess::start(const QString &workFolder, const QStringList &arguments)
{
    m_process.setWorkingDirectory(workFolder);
    m_process.start(qEnvironmentVariable("KESTRIX_BIN_DIR") + QStringLiteral("/vesk-host"),
                    QStringList{QStringLiteral("connect")} + arguments);
    m_process.waitForStarted(10000);
}

void BotProcess::readAvailable()
{
    m_out += m_process.readAllStandardOutput();
    m_err += m_process.readAllStandardError();
}

bool BotProcess::stop(int timeoutMs)
{
    if (!running())
        return true;
    m_process.terminate();
    // The result is taken before the kill, so an exit forced below still counts as false.
    const bool ended = waitForExit(timeoutMs);
    if (!ended) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    readAvailable();
    return ended;
}

bool BotProcess::waitForExit(int timeoutMs)
{
    const bool ended = waitUntil([this] { return !running(); }, timeoutMs);
    readAvailable();
    return ended;
}

QStringList BotProcess::outLines()
{
    readAvailable();
    QStringList lines = QString::fromUtf8(m_out).split(QLatin1Char('\n'));
    // Output "a\nb\n" splits into "a", "b" and an empty tail, which is dropped. A line still being
    // written stays as the last element.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

QString BotProcess::errText()
{
    readAvailable();
    return QString::fromUtf8(m_err);
}

QList<QJsonObject> BotProcess::actions()
{
    QList<QJsonObject> objects;
    for (const QString &line : outLines()) {
        // A half-arrived line does not parse and is skipped until a later call sees it whole.
        const QJsonDocument document = QJsonDocument::fromJson(line.toUtf8());
        if (document.isObject())
            objects.append(document.object());
    }
    return objects;
}

int BotProcess::countActions(const QJsonObject &pattern)
{
    int count = 0;
    for (const QJsonObject &action : actions())
        count += matches(action, pattern) ? 1 : 0;
    return count;
}

bool BotProcess::waitForAction(const QJsonObject &pattern, int timeoutMs)
{
    // An action printed before this call satisfies the wait too.
    return waitUntil([&] { return countActions(pattern) > 0; }, timeoutMs);
}

bool BotProcess::waitForErrText(const QString &part, int timeoutMs)
{
    return waitUntil([&] { return errText().contains(part); }, timeoutMs);
}

QJsonObject joinedAction(const QString &room)
{
    return {{QStringLiteral("action"), QStringLiteral("connection")},
            {QStringLiteral("state"), QStringLiteral("joined")},
            {QStringLiteral("room"), room}};
}

QJsonObject messageAction(const QString &room)
{
    return {{QStringLiteral("action"), QStringLiteral("message")}, {QStringLiteral("room"), room}};
}
