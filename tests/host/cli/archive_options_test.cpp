// The options of `vesk-host archive` that are refused before any login: the times of
// --since and --until, and the usage errors.
#include "host/cli/archive_command.h"

#include "tests/host/cli/host_process.h"

namespace {

// Checks the argument handling of the archive command at two levels: one test calls readUtcTime in
// this process, and the others start the host through the fixture and look at its exit code,
// standard output and standard error. The accepted times, the refused times and the usage errors
// are tables walked by a loop, so a new case is a new row. The usage rows name a.json but nothing
// here writes it, so a row passes only while its own message comes before any complaint about that
// file.
class ArchiveOptionsTest : public HostTest {};

TEST(ArchiveTimesTest, UtcTimesInIso8601AreReadAndAllElseRefused)
{
    // Seconds that are left out read as zero, and so does the whole time of a bare date. A
    // fraction is scaled to milliseconds: .25 becomes 250 ms, and .123456 comes back as .123.
    static const struct {
        const char *text;
        const char *read; // in ISO 8601 with milliseconds
    } accepted[] = {
        {"2026-05-04T18:02:11Z", "2026-05-04T18:02:11.000Z"},
        {"2026-05-04T18:02Z", "2026-05-04T18:02:00.000Z"},
        {"2026-05-04T18:02:11.25Z", "2026-05-04T18:02:11.250Z"},
        {"2026-05-04T18:02:11.123456Z", "2026-05-04T18:02:11.123Z"},
        {"2026-05-04", "2026-05-04T00:00:00.000Z"},
        {"2028-02-29T23:59:59Z", "2028-02-29T23:59:59.000Z"},
    };
    for (const auto &c : accepted) {
        QDateTime time;
        EXPECT_TRUE(readUtcTime(QLatin1String(c.text), &time)) << c.text;
        EXPECT_EQ(time.toString(Qt::ISODateWithMs), QLatin1String(c.read)) << c.text;
        // The same clock digits taken as local time would be another instant on a machine outside
        // UTC, so the spec is checked as well as the text.
        EXPECT_EQ(time.timeSpec(), Qt::UTC) << c.text;
    }
    // Ranges count as well as shape: month 13, 30 February, 24:30 and minute 60 have the right
    // form and still fail.
    static const char *const refused[] = {
        "",
        "yesterday",
        "2026-05-04T18:02:11",       // local time: which zone?
        "2026-05-04T18:02:11+02:00", // UTC is asked for
        "2026-05-04 18:02:11Z",
        "2026-13-01",
        "2026-02-30",
        "2026-05-04T24:30:00Z",
        "2026-05-04T18:60:00Z",
        " 2026-05-04",
        "2026-05-04Z",
        "1778-05-04T18:02:11.Z",
    };
    for (const char *text : refused) {
        QDateTime time;
        EXPECT_FALSE(readUtcTime(QLatin1String(text), &time)) << text;
    }
}

TEST_F(ArchiveOptionsTest, UsageErrorsExitWithTwoBeforeAnyLogin)
{
    // Bare dates stand for midnight, so --since 2026-05-05 with --until 2026-05-04 is a range that
    // ends a day before it starts.
    static const struct {
        QStringList arguments;
        const char *message;
    } cases[] = {
        {{"archive", "--room", "lobby@conference.example.org"},
         "vesk-host: --account FILE is required\n"},
        {{"archive", "--account", "a.json"}, "vesk-host: --room JID is required\n"},
        {{"archive", "--account", "a.json", "--room", "lobby"},
         "vesk-host: --room takes a room's bare JID, room@conference.example.org, not \"lobby\"\n"},
        {{"archive", "--account", "a.json", "--room", "lobby@conference.example.org/nick"},
         "vesk-host: --room takes a room's bare JID"},
        {{"archive", "--account", "a.json", "--room", "a@b", "--since", "2026-05-04T18:02:11"},
         "vesk-host: --since takes a UTC time in ISO 8601, such as 2026-05-04T18:02:11Z or "
         "2026-05-04, not \"2026-05-04T18:02:11\"\n"},
        {{"archive", "--account", "a.json", "--room", "a@b", "--until", "soon"},
         "vesk-host: --until takes a UTC time in ISO 8601"},
        {{"archive", "--account", "a.json", "--room", "a@b", "--since", "2026-05-05", "--until",
          "2026-05-04"},
         "vesk-host: --since comes after --until\n"},
        {{"archive", "--account", "a.json", "--room", "a@b", "--room", "c@d"},
         "vesk-host: --room is given more than once\n"},
        {{"archive", "--account", "a.json", "--room", "a@b", "--plugin", "p.zqx"},
         "vesk-host: Unknown option 'plugin'.\n"},
        {{"archive", "--account", "a.json", "--room", "a@b", "extra"},
         "vesk-host: unexpected argument 'extra'\n"},
    };
    for (const auto &c : cases) {
        const HostRun run = host(c.arguments);
        const std::string name = c.arguments.join(' ').toStdString();
        EXPECT_EQ(run.exitCode, 2) << name;
        // Only the start is compared, so a row without a closing newline leaves the rest of its
        // message open.
        EXPECT_TRUE(run.err.startsWith(c.message)) << name << "\n" << run.err.toStdString();
        EXPECT_TRUE(run.out.isEmpty()) << name;
    }
}

TEST_F(ArchiveOptionsTest, HelpNamesTheOptionsAndNoPlugin)
{
    const HostRun run = host({"archive", "--help"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.out.startsWith("Usage: vesk-host archive [options]\n"))
        << run.out.toStdString();
    for (const char *option :
         {"--account <FILE>", "--room <JID>", "--since <TIME>", "--until <TIME>"})
        EXPECT_TRUE(run.out.contains(option)) << option;
    // The usage test above expects archive to refuse --plugin, so its help must not offer it.
    EXPECT_FALSE(run.out.contains("--plugin"));
    EXPECT_TRUE(host({"--help"}).out.contains("  archive "));
}

} // namespace
