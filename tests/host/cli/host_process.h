// Runs the built vesk-host as a separate process in a fresh working folder per test and
// collects what it leaves behind: exit status, standard output and error, the log file.
#pragma once

#include "harness/host_play.h"
#include "tests/support/qt_printers.h"

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

struct HostRun {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;

    QStringList outLines() const;
    QString errText() const { return QString::fromUtf8(err); }
};

class HostTest : public ::testing::Test {
protected:
    void SetUp() override;

    // Runs vesk-host with `arguments` in the working folder; `input` goes to its
    // standard input.
    HostRun host(const QStringList &arguments, const QByteArray &input = QByteArray());
    // The same with standard input read from a file.
    HostRun hostWithInputFile(const QStringList &arguments, const QString &inputFile);
    // Runs `script` with /bin/sh in the working folder, "$VESK_HOST" naming vesk-host:
    // for pipes and redirections that QProcess cannot set up.
    HostRun shell(const QString &script);

    // Adds to the environment of the next runs; a variable set already keeps its value
    // and gets this one appended after a colon.
    void addHostEnvironment(const QString &name, const QString &value);

    // A file of this folder's data/ or of the project's examples/.
    static QString dataFile(const QString &name);
    static QString exampleFile(const QString &name);
    static QString binDir();
    static QString hostPath();

    // Writes a file into the working folder and returns its path.
    QString writeFile(const QString &name, const QByteArray &content);
    QString workPath(const QString &name) const { return m_workDir.filePath(name); }

    bool logExists() const;
    // The log file krx_log.txt of the last run, split after each line feed.
    QStringList logLines() const;

private:
    HostRun runProcess(const QString &program, const QStringList &arguments,
                       const QByteArray &input, const QString &inputFile);

    QTemporaryDir m_workDir;
    QProcessEnvironment m_environment = QProcessEnvironment::systemEnvironment();
};

using HostPlay::startupLogLines;
