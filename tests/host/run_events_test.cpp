// `vesk-host run`, one event type at a time: what each event makes the plug-in do, as
// its log and the calls it sends show, and the start-up rules around them.

#include "host_process.h"

namespace {

const QString protocolLoaded[] = {"Protocol Loaded Signal beeing processed ... \n",
                                  "Protocol Loaded Signal handler exit \n"};
const QString nothingConnected =
    "protocol_loaded signal carries no protocol - nothing connected \n";
const QString unloadLine = "Kestrix Plugin 0.0.13 unloading - Logging Stopped. \n";
const QString quitLine = "Vesk Quiting - Kestrix Plugin 0.0.11 logging stopped. \n";

class RunEventsTest : public HostTest {
protected:
    // Replays a transcript of data/ and expects it to succeed.
    HostRun replay(const QString &transcript, const QStringList &options = {})
    {
        const HostRun run = host(QStringList{"run"} + options + QStringList{dataFile(transcript)});
        EXPECT_EQ(run.exitCode, 0) << transcript.toStdString() << "\n" << run.err.toStdString();
        return run;
    }
};

TEST_F(RunEventsTest, ProtocolAfterStartUpIsAnnouncedAlsoWhenKnown)
{
    replay("protocols.jsonl");
    EXPECT_EQ(logLines(),
              (startupLogLines() + QStringList{protocolLoaded[0], protocolLoaded[1],
                                               protocolLoaded[0], protocolLoaded[1], unloadLine}));
}

TEST_F(RunEventsTest, SecondStartEmptiesTheLog)
{
    replay("start_twice.jsonl");
    EXPECT_EQ(logLines(), startupLogLines() + QStringList{unloadLine});
}

TEST_F(RunEventsTest, QuitClosesTheLogAndTheFinalUnloadWritesNothing)
{
    replay("quit.jsonl");
    EXPECT_EQ(logLines(), startupLogLines() + QStringList{quitLine});
}

TEST_F(RunEventsTest, UnloadEventStartsThePluginFirstAndIsNotRepeatedAtTheEnd)
{
    // The signal after the unload still reaches the plug-in, whose log is closed by then.
    const HostRun run = replay("unload.jsonl");
    EXPECT_EQ(logLines(), startupLogLines() + QStringList{unloadLine});
    EXPECT_EQ(run.errText(), "vesk-host: events replayed: 2, replies and warnings written: 0, "
                             "kicks sent: 0\n");
}

TEST_F(RunEventsTest, SignalBuildsItsArgumentsAsGiven)
{
    // Only a plug-in object at position 1 of "protocol_loaded" names a protocol; a signal
    // from another source reaches no handler. The first event starts the plug-in with
    // the protocol "sim" that the host registers when none is.
    replay("signal_arguments.jsonl");
    EXPECT_EQ(logLines(), (startupLogLines() +
                           QStringList{protocolLoaded[0], protocolLoaded[1], protocolLoaded[0],
                                       nothingConnected, protocolLoaded[1], protocolLoaded[0],
                                       nothingConnected, protocolLoaded[1], protocolLoaded[0],
                                       nothingConnected, protocolLoaded[1], unloadLine}));
}

TEST_F(RunEventsTest, PluginThatNeverRunsIsNeitherStartedNorUnloaded)
{
    for (const QString &input : {QString("never_started.jsonl"), QString()}) {
        const HostRun run = input.isEmpty() ? host({"run"}, "\n\n") : replay(input);
        const int events = input.isEmpty() ? 0 : 2;
        EXPECT_EQ(run.exitCode, 0) << input.toStdString();
        EXPECT_TRUE(run.out.isEmpty()) << input.toStdString();
        EXPECT_EQ(run.errText(), QStringLiteral("vesk-host: events replayed: %1, replies and "
                                                "warnings written: 0, kicks sent: 0\n")
                                     .arg(events));
        EXPECT_FALSE(logExists()) << input.toStdString();
    }
}

TEST_F(RunEventsTest, StandardInputIsReplayedLikeAFile)
{
    for (const QStringList &arguments : {QStringList{"run"}, QStringList{"run", "-"}}) {
        const HostRun run = hostWithInputFile(arguments, dataFile("protocols.jsonl"));
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        EXPECT_EQ(logLines(), (startupLogLines() + QStringList{protocolLoaded[0], protocolLoaded[1],
                                                               protocolLoaded[0], protocolLoaded[1],
                                                               unloadLine}));
    }
}

} // namespace
