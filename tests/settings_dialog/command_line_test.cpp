// vesk-settings as a program: its options, the loader's refusals, the screenshot.

#include "tests/settings_dialog/dialog_fixture.h"

#include <QFile>
#include <QImage>

namespace {

using CommandLineTest = DialogTest;

TEST_F(CommandLineTest, RefusesAPluginWithTheLoadersReason)
{
    const QString missing = workPath(QStringLiteral("nothing.zqx"));
    const ProgramRun host = run(QStringLiteral("vesk-host"),
                                {QStringLiteral("info"), QStringLiteral("--plugin"), missing});
    const ProgramRun dialog =
        run(QStringLiteral("vesk-settings"), {QStringLiteral("--plugin"), missing});
    EXPECT_EQ(host.exitCode, 1);
    EXPECT_EQ(dialog.exitCode, 1);
    ASSERT_TRUE(host.err.startsWith("vesk-host: ")) << host.err.constData();
    EXPECT_EQ(dialog.err, "vesk-settings: " + host.err.mid(int(qstrlen("vesk-host: "))));
}

TEST_F(CommandLineTest, UsageErrorsAndHelp)
{
    static const struct {
        QStringList arguments;
        int exitCode;
        const char *output;
    } cases[] = {
        {{QStringLiteral("--help")}, 0, "Usage: vesk-settings [options] [SETTINGS-FILE]\n"},
        {{QStringLiteral("a.json"), QStringLiteral("b.json")},
         2,
         "vesk-settings: unexpected argument 'b.json'\nTry 'vesk-settings --help'.\n"},
        {{QStringLiteral("--bogus")},
         2,
         "vesk-settings: Unknown option 'bogus'.\nTry 'vesk-settings --help'.\n"},
        {{QStringLiteral("--plugin")},
         2,
         "vesk-settings: Missing value after '--plugin'.\nTry 'vesk-settings --help'.\n"},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.arguments.join(QLatin1Char(' ')).toStdString());
        const ProgramRun dialog = run(QStringLiteral("vesk-settings"), testCase.arguments);
        EXPECT_EQ(dialog.exitCode, testCase.exitCode);
        const QByteArray &output = testCase.exitCode == 0 ? dialog.out : dialog.err;
        EXPECT_TRUE(output.startsWith(testCase.output)) << output.constData();
    }
}

TEST_F(CommandLineTest, TakesAScreenshotWithoutStartingThePlugin)
{
    const QString picture = workPath(QStringLiteral("dialog.png"));
    const ProgramRun dialog = run(QStringLiteral("vesk-settings"),
                                  {QStringLiteral("--screenshot"), picture,
                                   exampleFile(QStringLiteral("keywords.settings.json"))});
    ASSERT_EQ(dialog.exitCode, 0) << dialog.err.constData();
    const QImage image(picture);
    EXPECT_GT(image.width(), 400);
    EXPECT_GT(image.height(), 400);
    // Only started plug-ins open their log.
    EXPECT_FALSE(QFile::exists(workPath(QStringLiteral("krx_log.txt"))));

    const ProgramRun unwritable =
        run(QStringLiteral("vesk-settings"),
            {QStringLiteral("--screenshot"), workPath(QStringLiteral("no/such/folder/a.png"))});
    EXPECT_EQ(unwritable.exitCode, 4);
    EXPECT_TRUE(unwritable.err.contains("vesk-settings: cannot write the screenshot "))
        << unwritable.err.constData();
}

} // namespace
