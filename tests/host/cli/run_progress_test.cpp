// The progress of `run` on standard error: shown on a terminal (a pseudo-terminal here),
// never elsewhere unless asked, and with no effect on the output, the log or the exit
// status. VESK_HOST_PROGRESS_MS=0 shows it at every event, so no test waits for it.
#include "tests/host/cli/host_process.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

namespace {

// What `vesk-host ARGUMENTS` left with its standard error on a pseudo-terminal and its
// standard output in `outputPath`.
struct TerminalRun {
    // Stays -1 when no terminal or child could be made, or when the child was ended by a signal.
    // 126 means that the child's set-up failed, 127 that the program could not be executed.
    int exitCode = -1;
    // The raw bytes, with carriage returns and escape sequences kept, since the tests look for
    // exactly those.
    QByteArray terminal;
};

// Forks a child whose standard error is the slave side of a pseudo-terminal, then collects from
// the master side what the child writes there. Only standard error is a terminal; standard output
// goes to a file, so that the two can be checked apart.
TerminalRun runOnTerminal(const QString &program, const QStringList &arguments,
                          const QString &workFolder, const QString &outputPath)
{
    TerminalRun run;
    int master = -1;
    int slave = -1;
    if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0)
        return run;
    // These arrays own the bytes that argv will point into, so they have to outlive the exec call
    // and must not change once the pointers are taken.
    QList<QByteArray> words{QFile::encodeName(program)};
    for (const QString &argument : arguments)
        words << argument.toUtf8();
    const QByteArray folder = QFile::encodeName(workFolder);
    const QByteArray output = QFile::encodeName(outputPath);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(master);
        // Opened before chdir, so a relative output path would count from the test's own folder
        // and not from the work folder.
        const int out = ::open(output.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // An empty standard input, so that the child cannot wait for input from whoever runs the
        // tests.
        const int in = ::open("/dev/null", O_RDONLY);
        if (out < 0 || in < 0 || ::chdir(folder.constData()) != 0)
            ::_exit(126);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(slave, 2);
        ::setenv("VESK_HOST_PROGRESS_MS", "0", 1);
        std::vector<char *> argv;
        for (QByteArray &word : words)
            argv.push_back(word.data());
        // execv finds the end of the arguments by this null pointer.
        argv.push_back(nullptr);
        ::execv(argv.front(), argv.data());
        ::_exit(127);
    }
    ::close(slave);
    // Read until the child's side closes (EIO on Linux), each wait bounded.
    char buffer[4096];
    // The parent has closed its own slave descriptor by now; if it kept it open, the read would
    // never report the end. Reading while the child still runs also keeps the terminal's buffer
    // from filling up and blocking the child.
    for (;;) {
        pollfd ready{master, POLLIN, 0};
        // Gives up after 20 seconds without output, or on an error. The limit is for each wait,
        // not for the whole run.
        if (::poll(&ready, 1, 20000) <= 0)
            break;
        const ssize_t got = ::read(master, buffer, sizeof buffer);
        if (got <= 0)
            break;
        run.terminal.append(buffer, int(got));
    }
    ::close(master);
    int status = 0;
    // The test for child > 0 matters after a failed fork: waitpid(-1) would wait for any child of
    // the test process.
    if (child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status))
        run.exitCode = WEXITSTATUS(status);
    return run;
}

// The marker keeps a file that cannot be opened apart from an empty one, and it shows up in the
// failure message of a comparison.
QByteArray fileContent(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

} // namespace

// Before each test, runs the host once with --no-progress and keeps its output, errors and log.
// The tests run the same transcript with other options and compare against these, which shows that
// progress changes nothing else.
class RunProgressTest : public HostTest {
protected:
    void SetUp() override
    {
        HostTest::SetUp();
        QByteArray transcript = R"({"type":"protocol","id":"sim","uid":"anna"})"
                                "\n";
        // Thirty messages and the protocol line make the 31 events the tests look for. The nicks
        // repeat from ola0 to ola3; for i = 5 it is ola1.
        for (int i = 0; i < 30; ++i)
            transcript += QByteArray(R"({"type":"message","room":"lobby","nick":"ola)") +
                          QByteArray::number(i % 4) + R"(","text":"see www.example.pl"})" + "\n";
        m_transcript = writeFile("room.jsonl", transcript);
        m_settings =
            writeFile("room.settings.json", R"({"rooms":"lobby","ban_linki":true,"ost_set":true})");
        m_plain = host(arguments({"--no-progress"}));
        ASSERT_EQ(m_plain.exitCode, 0) << m_plain.errText().toStdString();
        // Without any output, the later comparisons could pass on two empty results and prove
        // nothing.
        ASSERT_FALSE(m_plain.out.isEmpty());
        // Copied now, because later runs in the test write to the same log file.
        m_plainLog = fileContent(workPath("krx_log.txt"));
    }

    QStringList arguments(const QStringList &more) const
    {
        // The transcript stays last, with the extra options between the settings and it.
        return QStringList{"run", "--settings", m_settings} + more + QStringList{m_transcript};
    }

    QString m_transcript;
    QString m_settings;
    HostRun m_plain;
    QByteArray m_plainLog;
};

TEST_F(RunProgressTest, ATerminalShowsProgressUnlessToldNot)
{
    static const struct {
        const char *name;
        QStringList options;
        bool shown;
    } cases[] = {
        {"by default", {}, true},
        {"--progress", {"--progress"}, true},
        {"--no-progress", {"--no-progress"}, false},
    };
    for (const auto &c : cases) {
        const TerminalRun run =
            runOnTerminal(hostPath(), arguments(c.options), workPath(""), workPath("out.txt"));
        EXPECT_EQ(run.exitCode, 0) << c.name;
        // "of 31 events" occurs in the progress text only. The summary says "events replayed: 31",
        // so it cannot satisfy this check by mistake.
        EXPECT_EQ(run.terminal.contains("of 31 events"), c.shown) << c.name << run.terminal.data();
        EXPECT_EQ(run.terminal.contains("events/s"), c.shown) << c.name;
        // "\r\x1b[K" returns to the start of the line and erases it, so the summary begins on an
        // empty line. "\x1b[K\r" after a progress text erases what a longer text before it left
        // behind, then puts the cursor back for the next one.
        if (c.shown) {
            // Rewritten in place, and taken off again before the summary.
            EXPECT_TRUE(run.terminal.contains("\r\x1b[Kvesk-host: events replayed: 31"))
                << c.name << run.terminal.data();
            EXPECT_TRUE(run.terminal.contains("left\x1b[K\r")) << c.name;
        }
        EXPECT_EQ(fileContent(workPath("out.txt")), m_plain.out) << c.name;
        EXPECT_EQ(fileContent(workPath("krx_log.txt")), m_plainLog) << c.name;
    }
}

TEST_F(RunProgressTest, ElsewhereProgressIsShownOnlyWhenAskedFor)
{
    // With the delay at 0, progress would appear at once if it were on, so a quiet run here is due
    // to standard error being no terminal and not to a short run.
    addHostEnvironment("VESK_HOST_PROGRESS_MS", "0");
    const HostRun quiet = host(arguments({}));
    EXPECT_EQ(quiet.exitCode, 0);
    EXPECT_EQ(quiet.err, m_plain.err);
    EXPECT_EQ(quiet.out, m_plain.out);

    const HostRun asked = host(arguments({"--progress"}));
    EXPECT_EQ(asked.exitCode, 0);
    EXPECT_EQ(asked.out, m_plain.out);
    EXPECT_EQ(fileContent(workPath("krx_log.txt")), m_plainLog);
    // A line each time, nothing that only a terminal understands.
    EXPECT_TRUE(asked.errText().contains("vesk-host: 31 of 31 events (100 %), "));
    EXPECT_FALSE(asked.err.contains('\r'));
    // The summary still comes last and unchanged, after the progress lines.
    EXPECT_TRUE(asked.errText().endsWith(m_plain.errText())) << asked.errText().toStdString();
}

TEST_F(RunProgressTest, BothOptionsTogetherAreAUsageError)
{
    const HostRun run = host(arguments({"--progress", "--no-progress"}));
    // Refused as a usage error before anything is replayed, hence the empty output below.
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(run.errText().contains("--progress and --no-progress cannot stand together"));
    EXPECT_TRUE(run.out.isEmpty());
}
