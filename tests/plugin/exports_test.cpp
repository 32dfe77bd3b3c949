// The built plug-in library, as the messenger sees it from outside.

#include "tests/support/qt_printers.h"

#include <QProcess>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

// Runs nm over the library in the KESTRIX_BIN_DIR directory and compares its defined dynamic
// symbols with the two permitted names.
QString pluginPath() { return qEnvironmentVariable("KESTRIX_BIN_DIR") + "/KestrixPlugin.zqx"; }

TEST(ExportsTest, OnlyTheTwoEntryPointsAreExported)
{
    QProcess nm;
    nm.start("nm", {"-D", "--defined-only", "--format=posix", pluginPath()});
    // False when nm cannot be started or needs more than 30 seconds.
    ASSERT_TRUE(nm.waitForFinished(30000));
    ASSERT_EQ(nm.exitCode(), 0) << nm.readAllStandardError().toStdString();

    QStringList names;
    const QStringList lines =
        QString::fromLatin1(nm.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    // In the posix format the symbol name is the first field of a line.
    for (const QString &line : lines)
        names << line.section(' ', 0, 0);
    names.sort();
    EXPECT_EQ(names, (QStringList{"get_api_version", "get_plugin_handle"}));
}

} // namespace
