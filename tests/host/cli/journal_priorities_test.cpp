// Standard error under a service manager: when $JOURNAL_STREAM names the device and inode
// of standard error, every line carries its priority for the journal (<3> errors, <4>
// warnings, <6> information); when it names anything else, or standard error is a
// terminal, the lines are as a person reads them.
#include "tests/host/cli/host_process.h"

class JournalPrioritiesTest : public HostTest {
protected:
    // Runs `command` (after "$VESK_HOST") with standard error appended to a file, and
    // $JOURNAL_STREAM set by `stream` (shell words; "$ERR" is that file); returns the file.
    QString errorsOf(const QString &stream, const QString &command)
    {
        const HostRun run = shell(QStringLiteral("ERR=err.txt; : >\"$ERR\"; JOURNAL_STREAM=") +
                                  stream + QStringLiteral(" \"$VESK_HOST\" ") + command +
                                  QStringLiteral(" >/dev/null 2>>\"$ERR\"; cat \"$ERR\""));
        return QString::fromUtf8(run.out);
    }

    QString account()
    {
        // Nothing listens on port 1; the password file is readable by others.
        writeFile(QStringLiteral("bot.password"), "secret\n");
        QFile::setPermissions(workPath(QStringLiteral("bot.password")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
        return writeFile(QStringLiteral("bot.account.json"),
                         R"({"jid": "bot@localhost", "password_file": "bot.password",
                             "server": "127.0.0.1:1", "tls": "disabled",
                             "rooms": ["lobby@conference.localhost"]})");
    }
};

TEST_F(JournalPrioritiesTest, EachLineCarriesItsPriorityWhenStandardErrorIsTheJournal)
{
    const QString journal = QStringLiteral("$(stat -c %d:%i \"$ERR\")");
    const QString basics =
        QStringLiteral("run --settings '") + exampleFile(QStringLiteral("basics.settings.json")) +
        QStringLiteral("' '") + exampleFile(QStringLiteral("basics.jsonl")) + QLatin1Char('\'');
    const QString connect = QStringLiteral("connect --account '") + account() + QLatin1Char('\'');
    const QString password = workPath(QStringLiteral("bot.password"));
    const struct {
        const char *name;
        QString stream;
        QString command;
        QString errors;
    } cases[] = {
        {"a usage error of two lines", journal, QStringLiteral("run --bogus"),
         QStringLiteral("<3>vesk-host: Unknown option 'bogus'.\n"
                        "<3>Try 'vesk-host run --help'.\n")},
        {"information", journal, basics,
         QStringLiteral("<6>vesk-host: events replayed: 12, replies and warnings written: 1, "
                        "kicks sent: 2\n")},
        {"warnings, then the failure", journal, connect,
         QStringLiteral("<4>vesk-host: ") + password +
             QStringLiteral(": other users can read or change the password (mode 0604); "
                            "chmod 600 it\n"
                            "<4>vesk-host: warning: the bot joins lobby@conference.localhost, "
                            "which the settings' \"rooms\" do not guard: its messages are not "
                            "screened\n"
                            "<3>vesk-host: cannot reach the server 127.0.0.1:1: Connection "
                            "refused\n")},
        {"another file's device and inode", QStringLiteral("$(stat -c %d:%i /)"),
         QStringLiteral("run --bogus"),
         QStringLiteral("vesk-host: Unknown option 'bogus'.\nTry 'vesk-host run --help'.\n")},
        {"something after the inode", journal + QStringLiteral("x"), QStringLiteral("run --bogus"),
         QStringLiteral("vesk-host: Unknown option 'bogus'.\nTry 'vesk-host run --help'.\n")},
        {"empty", QString(), QStringLiteral("run --bogus"),
         QStringLiteral("vesk-host: Unknown option 'bogus'.\nTry 'vesk-host run --help'.\n")},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        EXPECT_EQ(errorsOf(testCase.stream, testCase.command), testCase.errors);
    }
}

TEST_F(JournalPrioritiesTest, ATerminalNeverGetsThem)
{
    // script(1) gives the program a terminal; $JOURNAL_STREAM names that very terminal.
    const HostRun run = shell(QStringLiteral(
        "script -qec 'JOURNAL_STREAM=$(stat -L -c %d:%i /proc/self/fd/2) \"$VESK_HOST\" run "
        "--bogus' /dev/null"));
    EXPECT_EQ(run.out, "vesk-host: Unknown option 'bogus'.\r\nTry 'vesk-host run --help'.\r\n");
}
