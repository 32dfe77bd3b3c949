// vesk-settings as a program: its options, the loader's refusals, the screenshot.

#include "tests/settings_dialog/dialog_fixture.h"

#include <QFile>
#include <QImage>
#include <QMap>

namespace {

using CommandLineTest = DialogTest;

// Both programs get the same missing file, and the dialog's message is derived from vesk-host's
// instead of being spelled out, so the loader's wording can change without touching this test.
TEST_F(CommandLineTest, RefusesAPluginWithTheLoadersReason)
{
    const QString missing = workPath(QStringLiteral("nothing.zqx"));
    const ProgramRun host = run(QStringLiteral("vesk-host"),
                                {QStringLiteral("info"), QStringLiteral("--plugin"), missing});
    const ProgramRun dialog =
        run(QStringLiteral("vesk-settings"), {QStringLiteral("--plugin"), missing});
    EXPECT_EQ(host.exitCode, 1);
    EXPECT_EQ(dialog.exitCode, 1);
    // The next line cuts this prefix off by its length, so it has to be there: the 11 characters
    // "vesk-host: " go, and what is left must follow "vesk-settings: " unchanged.
    ASSERT_TRUE(host.err.startsWith("vesk-host: ")) << host.err.constData();
    EXPECT_EQ(dialog.err, "vesk-settings: " + host.err.mid(int(qstrlen("vesk-host: "))));
}

// DIALOG_STUB_DIR has to be a string literal, because it is joined to the slash at compile time.
QString stub(const char *name)
{
    return QStringLiteral(DIALOG_STUB_DIR "/") + QLatin1String(name) + QStringLiteral(".zqx");
}

TEST_F(CommandLineTest, LoaderRefusalsNameVeskSettings)
{
    // Each expected message starts with the path of the library, so it is put together at run time
    // from stub().
    const struct {
        const char *name;
        QString plugin;
        QString message;
    } cases[] = {
        {"interface version 2", stub("stub_version_2"),
         stub("stub_version_2") +
             QStringLiteral(" speaks plug-in interface version 2, vesk-settings needs version 3")},
        {"no exports", stub("stub_no_exports"),
         stub("stub_no_exports") +
             QStringLiteral(" has no get_api_version: is this really a Vesk plug-in?")},
        {"no plug-in handle", stub("stub_no_handle"),
         stub("stub_no_handle") +
             QStringLiteral(" has no get_plugin_handle: is this really a Vesk plug-in?")},
        {"null handle", stub("stub_null_handle"),
         stub("stub_null_handle") +
             QStringLiteral(" hands over no plug-in object: get_plugin_handle returned null")},
    };
    for (const auto &testCase : cases) {
        const ProgramRun dialog =
            run(QStringLiteral("vesk-settings"), {QStringLiteral("--plugin"), testCase.plugin});
        EXPECT_EQ(dialog.exitCode, 1) << testCase.name;
        // The whole of stderr is compared, newline included, so a further line from the program
        // fails the case.
        EXPECT_EQ(QString::fromUtf8(dialog.err),
                  QStringLiteral("vesk-settings: ") + testCase.message + QLatin1Char('\n'))
            << testCase.name;
    }
}

TEST_F(CommandLineTest, CarriesNoCopyOfThePlugin)
{
    // A log line that only the keyword rule writes.
    const QByteArray ruleOnly = "warning option is active for prohibited keyfords in msg";
    // This check gives the next one its meaning: if the plug-in's wording changed, searching the
    // dialog for the old text would find nothing and prove nothing.
    EXPECT_TRUE(readFile(pluginFile()).contains(ruleOnly));
    EXPECT_FALSE(readFile(QStringLiteral(DIALOG_BIN_DIR "/vesk-settings")).contains(ruleOnly));
}

TEST_F(CommandLineTest, UsageErrorsAndHelp)
{
    static const struct {
        QStringList arguments;
        int exitCode;
        // Compared with the start of the output, because the help goes on after its usage line.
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
        // The expected status picks the stream: help with status 0 belongs on stdout, usage errors
        // with status 2 on stderr. The right text on the wrong stream fails.
        const QByteArray &output = testCase.exitCode == 0 ? dialog.out : dialog.err;
        EXPECT_TRUE(output.startsWith(testCase.output)) << output.constData();
    }
}

TEST_F(CommandLineTest, TakesAScreenshotWithoutStartingThePlugin)
{
    // The program runs in the folder that workPath names, so a log opened by a relative name would
    // turn up beside the picture.
    const QString picture = workPath(QStringLiteral("dialog.png"));
    const ProgramRun dialog = run(QStringLiteral("vesk-settings"),
                                  {QStringLiteral("--screenshot"), picture,
                                   exampleFile(QStringLiteral("keywords.settings.json"))});
    ASSERT_EQ(dialog.exitCode, 0) << dialog.err.constData();
    const QImage image(picture);
    // A picture that is missing or unreadable loads as a null image of width 0, so the size check
    // covers that too.
    EXPECT_GT(image.width(), 400);
    EXPECT_GT(image.height(), 400);
    // Only started plug-ins open their log.
    EXPECT_FALSE(QFile::exists(workPath(QStringLiteral("krx_log.txt"))));

    // The folders in this path do not exist, so the picture cannot be written. That has a status
    // of its own, 4, apart from 1 for the plug-in and 2 for a wrong command line.
    const ProgramRun unwritable =
        run(QStringLiteral("vesk-settings"),
            {QStringLiteral("--screenshot"), workPath(QStringLiteral("no/such/folder/a.png"))});
    EXPECT_EQ(unwritable.exitCode, 4);
    EXPECT_TRUE(unwritable.err.contains("vesk-settings: cannot write the screenshot "))
        << unwritable.err.constData();
}

// No status is spelled out here: the one the program really exits with is looked up in the table
// its own help prints, so the two have to be changed together.
TEST_F(CommandLineTest, HelpGivesTheExitStatusOfEachOutcome)
{
    const ProgramRun help = run(QStringLiteral("vesk-settings"), {QStringLiteral("--help")});
    ASSERT_EQ(help.exitCode, 0);
    // The help's table of statuses: "  STATUS  MEANING" under "Exit status:".
    QMap<int, QString> meanings;
    const QString helpText = QString::fromUtf8(help.out);
    // The text from the heading on splits into "", "Exit status:" and then the rows, so mid(2)
    // leaves the rows.
    const QStringList table = helpText.mid(helpText.indexOf(QStringLiteral("\nExit status:\n")))
                                  .split(QLatin1Char('\n'))
                                  .mid(2);
    for (const QString &line : table) {
        // A row "  4  MEANING" is trimmed to "4  MEANING" and splits at the two blanks into number
        // and meaning. Lines that give another number of parts, such as empty ones, are passed
        // over.
        const QStringList parts = line.trimmed().split(QStringLiteral("  "));
        if (parts.size() == 2)
            meanings.insert(parts.at(0).toInt(), parts.at(1));
    }
    ASSERT_FALSE(meanings.isEmpty()) << help.out.constData();

    // The paths lie in this test's own folder, and writeFile creates broken.json while the array
    // is being built, before the loop runs.
    const struct {
        const char *name;
        QStringList arguments;
        const char *meaning;
    } cases[] = {
        {"a screenshot saved",
         {QStringLiteral("--screenshot"), workPath(QStringLiteral("a.png"))},
         "the screenshot saved"},
        {"a missing plug-in",
         {QStringLiteral("--plugin"), workPath(QStringLiteral("absent.zqx"))},
         "the plug-in library could not be loaded"},
        {"two settings files",
         {QStringLiteral("a.json"), QStringLiteral("b.json")},
         "the command line is wrong"},
        {"a settings file that is no JSON",
         {writeFile(QStringLiteral("broken.json"), "{")},
         "the settings file cannot be read or is invalid"},
        {"a screenshot that cannot be written",
         {QStringLiteral("--screenshot"), workPath(QStringLiteral("no/such/folder/a.png"))},
         "the screenshot could not be written"},
    };
    for (const auto &testCase : cases) {
        const ProgramRun dialog = run(QStringLiteral("vesk-settings"), testCase.arguments);
        // A status absent from the table gives an empty meaning, which contains none of the
        // expected texts, so an undocumented status fails as well.
        EXPECT_TRUE(meanings.value(dialog.exitCode).contains(QLatin1String(testCase.meaning)))
            << testCase.name << ": status " << dialog.exitCode << ", "
            << meanings.value(dialog.exitCode).toStdString();
    }
}

} // namespace
