// `vesk-host info` and `vesk-host settings`, help and usage errors.

#include "tests/host/cli/host_process.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Starts the host as a separate process for its info, settings, help and usage-error paths and
// compares exit code and output with fixed texts. Success means exit code 0; a usage error means
// exit code 2, the reason on standard error and nothing on standard output. The expected names,
// labels and initial values are those the plug-in reports, so changing them there means changing
// them here. The settings printed as JSON are also handed back to the run command, which ties the
// format one command writes to the format the other reads.
class CommandsTest : public HostTest {};

TEST_F(CommandsTest, InfoPrintsTheVersionAndIdentityInUtf8)
{
    const HostRun run = host({"info"});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    // The whole list is compared, so an added, missing or reordered line fails. The Polish letters
    // in the description and the author are what make a wrong encoding visible.
    EXPECT_EQ(run.outLines(), (QStringList{
                                  "interface version: 3",
                                  "name:              KestrixPlugin",
                                  "display name:      Kestrix Plugin",
                                  "version:           13",
                                  "description:       Bot pilnujący pokojów na czatach veskowych",
                                  "author:            Zespół Kestrix",
                                  "home page:         https://kestrix.example/",
                                  "e-mail:            support@kestrix.example",
                              }));
    EXPECT_TRUE(run.err.isEmpty());
    // A plug-in that starts leaves a log in the working folder, so a missing log is the evidence
    // that info only asked for its identity.
    EXPECT_FALSE(logExists()) << "info must not start the plug-in";
}

TEST_F(CommandsTest, SettingsShowsEveryFieldInRegistrationOrder)
{
    const HostRun run = host({"settings"});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QString out = QString::fromUtf8(run.out);
    // The order is part of the expectation: the position in this list gives the number each
    // heading must carry.
    const QStringList keys = {"rooms",
                              "flood_set",
                              "tm_count",
                              "ban_count2",
                              "ost_set",
                              "ost_font_size_set",
                              "ban_link_nick",
                              "txt_link_nick",
                              "ban_linki",
                              "ban_link_comm",
                              "ost_link_comm",
                              "ban_keywords",
                              "ban_keywords_comm",
                              "ost_keywords_comm",
                              "list_keywords",
                              "font_size_set",
                              "font_size_min",
                              "font_size_max",
                              "font_size_kick_txt",
                              "font_size_ost"};
    // Starting at -1 lets the first heading sit at offset 0. indexOf also gives -1 for a heading
    // that is not found, which is never greater than previous, so one comparison catches both a
    // missing field and one out of order.
    int previous = -1;
    for (int index = 0; index < keys.size(); ++index) {
        // The number is padded to three places, so index 2 gives "  3. tm_count  (" and index 14
        // gives " 15. list_keywords  (". The spaces and bracket after the key end it, so that
        // ban_keywords cannot match the heading of ban_keywords_comm.
        const QString heading = QStringLiteral("%1. %2  (").arg(index + 1, 3).arg(keys.at(index));
        const int at = out.indexOf(heading);
        EXPECT_GT(at, previous) << heading.toStdString();
        previous = at;
    }
    // Kind, label, initial value, limits and items of a field of each kind.
    for (const char *expected : {
             "  3. tm_count  (spin box)\n"
             "      label:   Minimalny odstęp między postami (sekundy)\n"
             "      initial: 3\n"
             "      limits:  1 to 30\n",
             "  4. ban_count2  (combo box)\n"
             "      label:   Czas bana\n"
             "      initial: \"0\" (kick)\n"
             "      items:   \"0\"   kick\n",
             "               \"11\"  1 miesiąc\n",
             "  5. ost_set  (check box)\n"
             "      label:   Ostrzegaj zanim zbanujesz\n"
             "      initial: off\n",
             " 15. list_keywords  (text edit)\n"
             "      label:   Słowa kluczowe (oddzielone/zakończone spacją)\n"
             "      initial: \"\"\n",
         })
        EXPECT_TRUE(out.contains(QString::fromUtf8(expected))) << expected;
}

TEST_F(CommandsTest, SettingsJsonIsASettingsFileOfEveryInitialValue)
{
    const HostRun run = host({"settings", "--json"});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(run.out, &error);
    ASSERT_TRUE(document.isObject()) << error.errorString().toStdString();
    const QJsonObject settings = document.object();
    // As many as the keys listed in the test above; a field added to the plug-in changes both
    // places.
    EXPECT_EQ(settings.size(), 20);
    EXPECT_EQ(settings.value("rooms"), QJsonValue(""));
    EXPECT_EQ(settings.value("flood_set"), QJsonValue(false));
    // QJsonValue compares the kind as well as the value: the spin box must give the number 3,
    // while the combo box below must give the string "0" and not the number 0.
    EXPECT_EQ(settings.value("tm_count"), QJsonValue(3));
    EXPECT_EQ(settings.value("ban_count2"), QJsonValue("0"));
    EXPECT_EQ(settings.value("ost_font_size_set"), QJsonValue(8));
    EXPECT_EQ(settings.value("font_size_min"), QJsonValue(6));
    EXPECT_EQ(settings.value("font_size_max"), QJsonValue(12));
    EXPECT_EQ(settings.value("ost_link_comm"),
              QJsonValue("Wklejanie linków na tym czacie jest zabronione, OSTRZEGAM dostaniesz "
                         "kicka/bana"));
    // Registration order, which a JSON object does not keep.
    EXPECT_TRUE(run.out.startsWith("{\n    \"rooms\": \"\",\n    \"flood_set\": false,"));
    // Together with the check of the start, this fixes the raw form of the text: the last key, the
    // closing brace and the final newline. A parsed document would show none of these.
    EXPECT_TRUE(run.out.endsWith("\"font_size_ost\": \"OSTRZEGAM ! Dostosuj rozmiar czcionki do "
                                 "regulaminowej, inaczej dostaniesz kicka\"\n}\n"));
}

TEST_F(CommandsTest, SettingsJsonIsAcceptedBackAsASettingsFile)
{
    const HostRun settings = host({"settings", "--json"});
    ASSERT_EQ(settings.exitCode, 0);
    // The bytes are written just as the host printed them, so any mismatch between the two
    // commands is theirs and not the test's.
    const QString file = writeFile("initial.json", settings.out);
    // The second argument is the host's standard input. Empty input is a transcript without events
    // and is accepted, so the exit code depends on the settings file alone.
    const HostRun run = host({"run", "--settings", file, "-"}, "");
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
}

TEST_F(CommandsTest, HelpGoesToStandardOutput)
{
    static const struct {
        QStringList arguments;
        const char *usage;
    } cases[] = {
        {{"--help"}, "Usage: vesk-host COMMAND [options]\n"},
        {{"info", "--help"}, "Usage: vesk-host info [options]\n"},
        {{"settings", "-h"}, "Usage: vesk-host settings [options]\n"},
        {{"run", "--help"}, "Usage: vesk-host run [options] [TRANSCRIPT | -]\n"},
        {{"check", "--help"}, "Usage: vesk-host check [options]\n"},
    };
    for (const auto &c : cases) {
        const HostRun run = host(c.arguments);
        const std::string name = c.arguments.join(' ').toStdString();
        EXPECT_EQ(run.exitCode, 0) << name;
        // Only the usage line is fixed, so options can be added or reworded without touching this
        // table.
        EXPECT_TRUE(run.out.startsWith(c.usage)) << name << "\n" << run.out.toStdString();
        // Help that was asked for is a result, not an error, hence the empty standard error and
        // exit code 0. Giving no command at all is a usage error instead, as the first row of the
        // next test shows.
        EXPECT_TRUE(run.err.isEmpty()) << name;
    }
}

TEST_F(CommandsTest, UsageErrorsExitWithTwoAndSayWhy)
{
    // An option ahead of the command gets its own message rather than being taken for an unknown
    // command. An empty value, as in --settings "", is told apart from a value that is missing.
    // The row with --json and -json shows that one dash and two name the same option, so the pair
    // counts as a repeat.
    static const struct {
        QStringList arguments;
        const char *message;
    } cases[] = {
        {{}, "vesk-host: no command given\n"},
        {{"play"}, "vesk-host: unknown command 'play'\n"},
        {{"--plugin", "x.zqx"}, "vesk-host: unknown option '--plugin': a command comes first\n"},
        {{"info", "--json"}, "vesk-host: Unknown option 'json'.\n"},
        {{"settings", "extra"}, "vesk-host: unexpected argument 'extra'\n"},
        {{"info", "--plugin"}, "vesk-host: Missing value after '--plugin'.\n"},
        {{"run", "a.jsonl", "b.jsonl"}, "vesk-host: unexpected argument 'b.jsonl'\n"},
        {{"run", "--output", "xml"}, "vesk-host: --output is text or jsonl, not 'xml'\n"},
        {{"run", "--verbose"}, "vesk-host: Unknown option 'verbose'.\n"},
        // An option given twice is refused rather than one of its values used in silence.
        {{"run", "--settings", "a.json", "--settings", "b.json"},
         "vesk-host: --settings is given more than once\n"},
        {{"run", "--explain", "--explain", "-"}, "vesk-host: --explain is given more than once\n"},
        {{"settings", "--json", "-json"}, "vesk-host: --json is given more than once\n"},
        {{"connect", "--account", "a.json", "--state", "s", "--state", "s"},
         "vesk-host: --state is given more than once\n"},
        {{"check"}, "vesk-host: --account FILE is required\n"},
        {{"check", "--account", "a.json", "--settings", ""},
         "vesk-host: --settings needs a file name\n"},
        {{"check", "--account", "a.json", "--state", ""}, "vesk-host: --state needs a file name\n"},
        {{"check", "--account", "a.json", "--output", "jsonl"},
         "vesk-host: Unknown option 'output'.\n"},
        {{"check", "--account", "a.json", "extra"}, "vesk-host: unexpected argument 'extra'\n"},
    };
    for (const auto &c : cases) {
        const HostRun run = host(c.arguments);
        // The joined arguments label each failure, since the rows have no names; the row without
        // arguments has an empty label.
        const std::string name = c.arguments.join(' ').toStdString();
        EXPECT_EQ(run.exitCode, 2) << name;
        EXPECT_TRUE(run.err.startsWith(c.message)) << name << "\n" << run.err.toStdString();
        EXPECT_TRUE(run.out.isEmpty()) << name;
        // The rows share one working folder, so a log left by one of them would fail the rows
        // after it too. The first name reported is the one to look at.
        EXPECT_FALSE(logExists()) << name;
    }
}

} // namespace
