// Input that is not a transcript or settings file at all: unreadable files, folders,
// invalid UTF-8, a giant line, a file that changes while it is replayed, and a million
// events in bounded memory from standard input and from a pipe named as the file.

#include "tests/host/cli/host_process.h"

#include <QDir>
#include <QFile>

#include <sys/resource.h>
#include <unistd.h>

namespace {

class BadInputTest : public HostTest {};

const char startLine[] = "{\"type\":\"start\"}\n";

TEST_F(BadInputTest, UnreadableFilesAreRefusedByName)
{
    const QString transcript = writeFile("t.jsonl", startLine);
    QDir(workPath("")).mkdir("folder");
    const QString folder = workPath("folder");
    const QString missing = workPath("missing.jsonl");
    const QString throughFile = transcript + "/inside.jsonl";
    const struct {
        const char *name;
        QStringList arguments;
        QString message;
    } cases[] = {
        {"missing transcript", {missing}, missing + ": cannot read it: No such file or directory"},
        {"transcript is a folder", {folder}, folder + ": cannot read it: it is a folder"},
        {"path through a file", {throughFile}, throughFile + ": cannot read it: Not a directory"},
        {"missing settings file",
         {"--settings", missing, transcript},
         missing + ": cannot read it: No such file or directory"},
        {"settings file is a folder",
         {"--settings", folder, transcript},
         folder + ": cannot read it: it is a folder"},
    };
    for (const auto &c : cases) {
        const HostRun run = host(QStringList{"run"} + c.arguments);
        EXPECT_EQ(run.exitCode, 2) << c.name;
        EXPECT_EQ(run.errText(), c.message + "\n") << c.name;
        EXPECT_TRUE(run.out.isEmpty()) << c.name;
        EXPECT_FALSE(logExists()) << c.name;
    }
}

TEST_F(BadInputTest, FileWithoutReadPermissionIsRefused)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "root reads any file";
    const QString transcript = writeFile("t.jsonl", startLine);
    ASSERT_TRUE(QFile::setPermissions(transcript, QFileDevice::WriteOwner));
    const HostRun run = host({"run", transcript});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.errText(), transcript + ": cannot read it: Permission denied\n");
}

TEST_F(BadInputTest, InvalidUtf8IsRefused)
{
    const QString transcript =
        writeFile("t.jsonl", QByteArray(startLine) +
                                 "{\"type\":\"message\",\"room\":\"l\",\"nick\":\"\xc3\x28\","
                                 "\"text\":\"t\"}\n");
    HostRun run = host({"run", transcript});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.errText(), transcript + ":2: invalid JSON at column 38: invalid UTF8 string\n");
    EXPECT_FALSE(logExists());

    const QString settings = writeFile("s.json", "{\"rooms\": \"lob\xff\"}");
    run = host({"run", "--settings", settings, writeFile("ok.jsonl", startLine)});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.errText(), settings + ":1:15: invalid JSON: invalid UTF8 string\n");
    EXPECT_FALSE(logExists());
}

TEST_F(BadInputTest, GiantInputIsRefusedWithoutReadingItWhole)
{
    QByteArray giant = "{\"type\":\"message\",\"room\":\"l\",\"nick\":\"o\",\"text\":\"";
    giant.append(QByteArray(100 * 1024 * 1024, 'a'));
    giant.append("\"}\n");
    const QString transcript = writeFile("giant.jsonl", startLine + giant + startLine);
    giant.clear();

    HostRun run = host({"run", transcript});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.errText(), transcript + ":2: the line is longer than 1048576 bytes\n");
    EXPECT_FALSE(logExists());

    run = hostWithInputFile({"run"}, transcript);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.errText(), "<stdin>:2: the line is longer than 1048576 bytes\n");

    const QString settings =
        writeFile("giant.json", "{\"rooms\": \"" + QByteArray(2 * 1024 * 1024, 'a') + "\"}");
    QFile::remove(workPath("krx_log.txt")); // from the standard input run
    run = host({"run", "--settings", settings, transcript});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.errText(), settings + ": the file is larger than 1048576 bytes\n");
    EXPECT_FALSE(logExists());
}

long peakKilobytes(int who)
{
    struct rusage usage;
    getrusage(who, &usage);
    return usage.ru_maxrss;
}

// About 60 MB of status changes, which the plug-in handles with its log closed by the
// quit; a host that kept the events would need several times that.
QString writeMillionEvents(const QString &path, const QByteArray &lastLine = QByteArray())
{
    const int events = 1000000;
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("{\"type\":\"start\"}\n{\"type\":\"quit\"}\n");
    for (int index = 2; index < events; ++index)
        file.write(R"({"type":"status","room":"lobby","nick":"member )" +
                   QByteArray::number(index) + "\",\"status\":1}\n");
    file.write(lastLine);
    return path;
}

TEST_F(BadInputTest, MillionEventsAreReplayedInBoundedMemory)
{
    const QString transcript = writeMillionEvents(workPath("million.jsonl"));
    // Memory that AddressSanitizer holds back from reuse would count as the host's.
    addHostEnvironment("ASAN_OPTIONS", "quarantine_size_mb=1");
    const HostRun run = hostWithInputFile({"run", "-"}, transcript);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.errText().startsWith("vesk-host: events replayed: 1000000, "))
        << run.err.toStdString();
    // A child's peak starts from what this process held when it was forked.
    EXPECT_LT(peakKilobytes(RUSAGE_CHILDREN), peakKilobytes(RUSAGE_SELF) + 100 * 1024);
}

TEST_F(BadInputTest, PipeNamedAsTheFileIsCheckedInBoundedMemory)
{
    // A pipe can be read once: what was checked must be kept until the replay, outside
    // the memory.
    writeMillionEvents(workPath("million.jsonl"), "{\"type\":\"nap\"}\n");
    addHostEnvironment("ASAN_OPTIONS", "quarantine_size_mb=1");
    const HostRun run = shell(R"(cat million.jsonl | "$VESK_HOST" run /dev/stdin)");
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.errText(), "/dev/stdin:1000001: unknown event type \"nap\"\n");
    EXPECT_TRUE(run.out.isEmpty());
    EXPECT_FALSE(logExists());
    EXPECT_LT(peakKilobytes(RUSAGE_CHILDREN), peakKilobytes(RUSAGE_SELF) + 100 * 1024);
}

TEST_F(BadInputTest, FileRewrittenDuringTheReplayIsReplayedAsChecked)
{
    // Named krx_log.txt in the working folder, the transcript is rewritten by the plug-in
    // itself: its start-up truncates the file and logs into it. What is replayed is what
    // was checked, whole.
    QByteArray transcript = "{\"type\":\"start\"}\n";
    const int messages = 3000; // far more than one read of the file takes in
    for (int index = 0; index < messages; ++index)
        transcript += R"({"type":"message","room":"room )" + QByteArray::number(index) +
                      R"(","nick":"ola","text":"bot.info"})" + "\n";
    const HostRun run = host({"run", writeFile("krx_log.txt", transcript)});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.outLines().size(), messages);
    EXPECT_TRUE(run.errText().startsWith("vesk-host: events replayed: 3001, "))
        << run.err.toStdString();
}

// Where the copy of the transcript cannot be kept, the message names the folder and the
// real cause: a file-size limit stands in for a full temporary folder.
TEST_F(BadInputTest, CopyThatCannotBeKeptNamesTheFolderAndTheCause)
{
    QByteArray transcript;
    for (int index = 0; index < 3000; ++index)
        transcript += R"({"type":"message","room":"r","nick":"ola","text":"hello there"})"
                      "\n";
    writeFile("big.jsonl", transcript);
    const HostRun run = shell(R"(ulimit -f 8; trap '' XFSZ; "$VESK_HOST" run big.jsonl)");
    EXPECT_EQ(run.exitCode, 4);
    EXPECT_EQ(run.errText(), "vesk-host: cannot keep a copy of big.jsonl to replay in " +
                                 QDir::tempPath() +
                                 ": File too large (set TMPDIR for another folder)\n");
    EXPECT_FALSE(logExists());
}

} // namespace
