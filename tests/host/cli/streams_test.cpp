// vesk-host's standard streams: standard input replayed event by event as it arrives,
// messages on standard error after the output written before them, output that cannot
// be written reported with status 4, and closed streams.

#include "tests/host/cli/host_process.h"

#include <QProcess>

namespace {

class StreamsTest : public HostTest {};

TEST_F(StreamsTest, ErrorFollowsTheOutputOfTheLinesBeforeIt)
{
    const HostRun run =
        shell(R"(printf '%s\n' '{"type":"message","room":"r","nick":"o","text":"bot.info"}' )"
              R"('{"type":"bogus"}' | "$VESK_HOST" run - 2>&1)");
    EXPECT_EQ(run.exitCode, 2);
    const QStringList lines = run.outLines();
    ASSERT_EQ(lines.size(), 2) << run.out.toStdString();
    EXPECT_TRUE(lines.at(0).startsWith("line 1: sim/me writes to r: Kestrix Plugin"))
        << lines.at(0).toStdString();
    EXPECT_EQ(lines.at(1), R"(<stdin>:2: unknown event type "bogus")");
}

TEST_F(StreamsTest, StandardInputIsReplayedAsEachLineArrives)
{
    QProcess process;
    process.setWorkingDirectory(workPath(""));
    process.start(hostPath(), {"run", "--output", "jsonl", "-"});
    ASSERT_TRUE(process.waitForStarted());
    for (const char *room : {"first", "second"}) {
        process.write(R"({"type":"message","room":")" + QByteArray(room) +
                      R"(","nick":"o","text":"bot.info"})" + "\n");
        // The reply comes while standard input stays open.
        QByteArray reply;
        while (!reply.contains('\n') && process.waitForReadyRead(20000))
            reply += process.readAllStandardOutput();
        EXPECT_TRUE(reply.contains(R"("room":")" + QByteArray(room) + "\"")) << reply.toStdString();
    }
    process.closeWriteChannel();
    ASSERT_TRUE(process.waitForFinished(20000));
    EXPECT_EQ(process.exitCode(), 0);
}

// Enough replies to fill any pipe's buffer many times over.
QByteArray manyReplies()
{
    QByteArray transcript;
    for (int index = 0; index < 5000; ++index)
        transcript += R"({"type":"message","room":"r","nick":"o","text":"bot.info"})"
                      "\n";
    return transcript;
}

TEST_F(StreamsTest, OutputThatCannotBeWrittenEndsWithStatusFour)
{
    const QString transcript = writeFile("t.jsonl", manyReplies());
    // Output small enough to wait in the buffer until the end.
    writeFile("short.jsonl", R"({"type":"message","room":"r","nick":"o","text":"bot.info"})"
                             "\n");
    static const struct {
        const char *name;
        const char *script;
        const char *error;
    } cases[] = {
        {"run to a full disk", R"("$VESK_HOST" run t.jsonl > /dev/full)",
         "vesk-host: cannot write the output: No space left on device\n"},
        // No counts of a run whose output was lost.
        {"a short run to a full disk", R"("$VESK_HOST" run short.jsonl > /dev/full)",
         "vesk-host: cannot write the output: No space left on device\n"},
        {"the summary's tables to a full standard error",
         R"("$VESK_HOST" run --summary short.jsonl 2> /dev/full > /dev/null)", ""},
        {"the summary's tables to a closed standard error",
         R"("$VESK_HOST" run --summary short.jsonl 2>&- > /dev/null)", ""},
        {"run as JSON Lines to a full disk",
         R"("$VESK_HOST" run --output jsonl t.jsonl > /dev/full)",
         "vesk-host: cannot write the output: No space left on device\n"},
        {"info to a full disk", R"("$VESK_HOST" info > /dev/full)",
         "vesk-host: cannot write the output: No space left on device\n"},
        {"settings to a full disk", R"("$VESK_HOST" settings > /dev/full)",
         "vesk-host: cannot write the output: No space left on device\n"},
        {"settings file to a full disk", R"("$VESK_HOST" settings --json > /dev/full)",
         "vesk-host: cannot write the output: No space left on device\n"},
        {"help to a full disk", R"("$VESK_HOST" --help > /dev/full)",
         "vesk-host: cannot write the output: No space left on device\n"},
        {"run to a closed output", R"("$VESK_HOST" run t.jsonl >&-)",
         "vesk-host: cannot write the output: standard output is closed\n"},
        {"info to a closed output", R"("$VESK_HOST" info >&-)",
         "vesk-host: cannot write the output: standard output is closed\n"},
    };
    for (const auto &c : cases) {
        const HostRun run = shell(QString(c.script) + "; echo \"status $?\" >&2");
        EXPECT_EQ(run.errText(), QString(c.error) + "status 4\n") << c.name;
    }
    // A reader that stops early: with SIGPIPE ignored the write fails; otherwise the
    // program may end on the signal, as Unix tools do, but never with status 0.
    HostRun run = shell(R"(trap '' PIPE; ("$VESK_HOST" run t.jsonl; echo "status $?" >&2) |)"
                        R"( head -c 10 > /dev/null)");
    EXPECT_EQ(run.errText(), "vesk-host: cannot write the output: Broken pipe\nstatus 4\n");
    run = shell(R"(("$VESK_HOST" run t.jsonl; echo "status $?" >&2) | head -c 10 > /dev/null)");
    EXPECT_NE(run.errText(), "status 0\n");
    EXPECT_FALSE(run.errText().contains("events replayed")) << run.err.toStdString();
}

TEST_F(StreamsTest, ClosedStandardInputIsNamedAsSuch)
{
    for (const char *script : {R"("$VESK_HOST" run - <&-)", R"("$VESK_HOST" run <&-)"}) {
        const HostRun run = shell(script);
        EXPECT_EQ(run.exitCode, 2) << script;
        EXPECT_EQ(run.errText(), "vesk-host: standard input is closed: give a transcript file, "
                                 "or '-' with the transcript on standard input\n")
            << script;
        EXPECT_FALSE(logExists()) << script;
    }
}

} // namespace
