// Where a program finds the plug-in when it is not told: beside itself, else in
// ../lib/kestrix from its folder, as a build folder and an installed tree lay it out.
#include "host/session/plugin_library.h"

#include "tests/support/qt_printers.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <utility>

TEST(PluginPathTest, BesideTheProgramFirstThenTheInstalledFolder)
{
    static const struct {
        const char *name;
        bool beside;
        bool installed;
        const char *found; // relative to the prefix
    } cases[] = {
        {"both", true, true, "bin/KestrixPlugin.zqx"},
        {"beside only", true, false, "bin/KestrixPlugin.zqx"},
        {"installed only", false, true, "lib/kestrix/KestrixPlugin.zqx"},
        // Neither: the loader's refusal names the first place looked at.
        {"neither", false, false, "bin/KestrixPlugin.zqx"},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        QTemporaryDir prefix;
        const QDir root(prefix.path());
        ASSERT_TRUE(root.mkpath(QStringLiteral("bin")));
        ASSERT_TRUE(root.mkpath(QStringLiteral("lib/kestrix")));
        for (const auto &[wanted, path] :
             {std::pair{testCase.beside, "bin/KestrixPlugin.zqx"},
              std::pair{testCase.installed, "lib/kestrix/KestrixPlugin.zqx"}}) {
            QFile file(root.filePath(QLatin1String(path)));
            if (wanted) {
                ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            }
        }
        EXPECT_EQ(PluginLibrary::defaultPath(root.filePath(QStringLiteral("bin"))),
                  root.filePath(QLatin1String(testCase.found)));
    }
}
