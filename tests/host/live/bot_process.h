// `vesk-host connect` as a separate process: started in a working folder, its standard
// output read line by line as it arrives, stopped with SIGTERM.
#pragma once

#include "tests/host/live/ended_with_tests.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

class BotProcess {
public:
    BotProcess();
    ~BotProcess();
    BotProcess(const BotProcess &) = delete;
    BotProcess &operator=(const BotProcess &) = delete;

    void start(const QString &workFolder, const QStringList &arguments);
    // SIGTERM; waits for the exit. False when it had to be killed.
    bool stop(int timeoutMs = 10000);
    // Waits for the process to end by itself.
    bool waitForExit(int timeoutMs = 20000);

    int exitCode() const { return m_process.exitCode(); }
    qint64 processId() const { return m_process.processId(); }
    bool running() const { return m_process.state() != QProcess::NotRunning; }

    QStringList outLines();
    QString errText();
    // The standard output lines read as JSON objects (with --output jsonl).
    QList<QJsonObject> actions();
    // Waits for an action whose members include every member of `pattern`.
    bool waitForAction(const QJsonObject &pattern, int timeoutMs = 10000);
    int countActions(const QJsonObject &pattern);
    bool waitForErrText(const QString &part, int timeoutMs = 10000);

private:
    void readAvailable();

    EndedWithTests m_process;
    QByteArray m_out;
    QByteArray m_err;
};

// {"action":"connection","state":"joined","room":ROOM}, and friends.
QJsonObject joinedAction(const QString &room);
QJsonObject messageAction(const QString &room);
