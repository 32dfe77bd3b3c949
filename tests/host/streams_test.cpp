// vesk-host's standard streams: standard input replayed event by event as it arrives,
// messages on standard error after the output written before them.

#include "host_process.h"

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

} // namespace
