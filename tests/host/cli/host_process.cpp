/*
 * Starts a child process, waits for it to end and hands back its exit status and both output
 * streams as one value. The public ways to run differ only in the program, the arguments and the
 * source of standard input, and all pass through runProcess. Folder and environment belong to the
 * fixture, so within one test a later run finds the files and variables that earlier runs left.
 */
#include "tests/host/cli/host_process.h"

#include "tests/support/plugin_fixture.h"

#include <QDir>
#include <QFile>
#include <QProcess>

QStringList HostRun::outLines() const
{
    // Splitting "a\nb\n" gives "a", "b" and an empty piece, which is dropped. Only one is dropped,
    // so a blank last line of output still counts, and empty output gives an empty list.
    QStringList lines = QString::fromUtf8(out).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

void HostTest::SetUp() { ASSERT_TRUE(m_workDir.isValid()); }

QString HostTest::binDir() { return qEnvironmentVariable("KESTRIX_BIN_DIR"); }

// From the build rather than the environment: a test list property cannot carry the
// second of the two variables that kestrix_add_test means to set.
QString HostTest::dataFile(const QString &name)
{
    return QStringLiteral(HOST_SOURCE_DIR "/tests/host/data/") + name;
}

QString HostTest::exampleFile(const QString &name)
{
    return QStringLiteral(HOST_SOURCE_DIR "/examples/") + name;
}

void HostTest::addHostEnvironment(const QString &name, const QString &value)
{
    const QString current = m_environment.value(name);
    // A variable that is set but empty is treated as unset, so the value never starts with a stray
    // colon.
    m_environment.insert(name, current.isEmpty() ? value : current + QLatin1Char(':') + value);
}

HostRun HostTest::host(const QStringList &arguments, const QByteArray &input)
{
    return runProcess(hostPath(), arguments, input, QString());
}

HostRun HostTest::hostWithInputFile(const QStringList &arguments, const QString &inputFile)
{
    return runProcess(hostPath(), arguments, QByteArray(), inputFile);
}

HostRun HostTest::shell(const QString &script)
{
    m_environment.insert(QStringLiteral("VESK_HOST"), hostPath());
    return runProcess(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script}, QByteArray(),
                      QString());
}

QString HostTest::hostPath() { return binDir() + QStringLiteral("/vesk-host"); }

HostRun HostTest::runProcess(const QString &program, const QStringList &arguments,
                             const QByteArray &input, const QString &inputFile)
{
    HostRun run;
    QProcess process;
    process.setWorkingDirectory(m_workDir.path());
    process.setProcessEnvironment(m_environment);
    if (!inputFile.isEmpty())
        process.setStandardInputFile(inputFile);
    process.start(program, arguments);
    if (!process.waitForStarted()) {
        ADD_FAILURE() << "vesk-host did not start: " << process.errorString().toStdString();
        return run;
    }
    // Closing the channel gives the child its end of input; without it, a child reading standard
    // input would wait until the timeout. An input file ends by itself.
    if (inputFile.isEmpty()) {
        process.write(input);
        process.closeWriteChannel();
    }
    if (!process.waitForFinished(60000)) {
        ADD_FAILURE() << "vesk-host did not finish";
        process.kill();
        process.waitForFinished();
    }
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    // A child that crashed or was killed after the timeout reports -1, which no normal exit status
    // equals.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return run;
}

QString HostTest::writeFile(const QString &name, const QByteArray &content)
{
    // An existing file of that name is replaced. The file is flushed and closed on return, so the
    // next run sees all of it.
    const QString path = workPath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << name.toStdString();
    file.write(content);
    return path;
}

bool HostTest::logExists() const { return QFile::exists(workPath(QStringLiteral("krx_log.txt"))); }

QStringList HostTest::logLines() const
{
    QFile file(workPath(QStringLiteral("krx_log.txt")));
    if (!file.open(QIODevice::ReadOnly))
        return QStringList();
    return splitLogLines(file.readAll());
}
