// `vesk-host run`, one event type at a time: what each event makes the plug-in do, as
// its log and the calls it sends show, and the start-up rules around them.

#include "tests/host/cli/host_process.h"

namespace {

// Replays event transcripts through `run` and checks what is left behind: the plug-in's log, the
// lines on standard output and the summary on standard error. Most log checks compare the complete
// log, built from startupLogLines() plus the constants here, so an extra or missing line fails
// them. The constants must match the plug-in's own spelling and the space before each line feed.
// Of this pair, the first line is logged on entering the handler and the second on leaving it.
const QString protocolLoaded[] = {"Protocol Loaded Signal beeing processed ... \n",
                                  "Protocol Loaded Signal handler exit \n"};
// Stands between the two protocolLoaded lines, not in place of the second: the handler still logs
// its exit when it finds no protocol.
const QString nothingConnected =
    "protocol_loaded signal carries no protocol - nothing connected \n";
// Closes the expected log of a run, except after a quit, where quitLine is last and this line is
// absent. The two carry different version numbers, so neither can be built from the other.
const QString unloadLine = "Kestrix Plugin 0.0.13 unloading - Logging Stopped. \n";
const QString quitLine = "Vesk Quiting - Kestrix Plugin 0.0.11 logging stopped. \n";

// Opens the text of every reply and every kick reason expected below. It holds letters outside
// ASCII, so this source has to stay UTF-8 for the comparison with the decoded output to hold.
const QString banner = "Kestrix Plugin 0.0.13 by Zespół Kestrix";
// How the text output shows the format run of a written message, after two spaces. Kick lines
// carry no such ending.
const QString warningFormat = "  (size 8, Arial, #000000, flags 1)";

class RunEventsTest : public HostTest {
protected:
    // Replays a transcript of data/ and expects it to succeed.
    HostRun replay(const QString &transcript, const QStringList &options = {})
    {
        // Options go between the command and the transcript, which stays the last argument.
        const HostRun run = host(QStringList{"run"} + options + QStringList{dataFile(transcript)});
        // EXPECT does not stop the test, so after a bad exit status the caller's own checks still
        // run and add their failures to this one.
        EXPECT_EQ(run.exitCode, 0) << transcript.toStdString() << "\n" << run.err.toStdString();
        return run;
    }
};

// Two full pairs of handler lines have to follow the start-up lines. If the host skipped a
// protocol it already knew, one pair would be missing.
TEST_F(RunEventsTest, ProtocolAfterStartUpIsAnnouncedAlsoWhenKnown)
{
    replay("protocols.jsonl");
    EXPECT_EQ(logLines(),
              (startupLogLines() + QStringList{protocolLoaded[0], protocolLoaded[1],
                                               protocolLoaded[0], protocolLoaded[1], unloadLine}));
}

// The start-up lines are expected once although the plug-in starts twice. A second start that
// appended to the log would leave them there twice.
TEST_F(RunEventsTest, SecondStartEmptiesTheLog)
{
    replay("start_twice.jsonl");
    EXPECT_EQ(logLines(), startupLogLines() + QStringList{unloadLine});
}

// The log has to end with quitLine. An unloadLine after it would mean that the unload at the end
// of the run still wrote to the log.
TEST_F(RunEventsTest, QuitClosesTheLogAndTheFinalUnloadWritesNothing)
{
    replay("quit.jsonl");
    EXPECT_EQ(logLines(), startupLogLines() + QStringList{quitLine});
}

TEST_F(RunEventsTest, UnloadEventStartsThePluginFirstAndIsNotRepeatedAtTheEnd)
{
    // The signal after the unload still reaches the plug-in, whose log is closed by then.
    const HostRun run = replay("unload.jsonl");
    // The start-up lines show that the plug-in was started before it was unloaded, and the single
    // unloadLine shows that the end of the run did not unload it again.
    EXPECT_EQ(logLines(), startupLogLines() + QStringList{unloadLine});
    // Both events count as replayed, also the signal that arrives after the unload and leaves no
    // trace in the log.
    EXPECT_EQ(run.errText(), "vesk-host: events replayed: 2, replies and warnings written: 0, "
                             "kicks sent: 0\n");
}

TEST_F(RunEventsTest, SignalBuildsItsArgumentsAsGiven)
{
    // Only a plug-in object at position 1 of "protocol_loaded" names a protocol; a signal
    // from another source reaches no handler. The first event starts the plug-in with
    // the protocol "sim" that the host registers when none is.
    replay("signal_arguments.jsonl");
    // Four handler calls are expected. The first finds its protocol and logs only the pair; the
    // other three log nothingConnected between entry and exit. A signal that reaches no handler
    // adds no line here.
    EXPECT_EQ(logLines(), (startupLogLines() +
                           QStringList{protocolLoaded[0], protocolLoaded[1], protocolLoaded[0],
                                       nothingConnected, protocolLoaded[1], protocolLoaded[0],
                                       nothingConnected, protocolLoaded[1], protocolLoaded[0],
                                       nothingConnected, protocolLoaded[1], unloadLine}));
}

TEST_F(RunEventsTest, PluginThatNeverRunsIsNeitherStartedNorUnloaded)
{
    // The empty string is a marker, not a file name: it selects a run over standard input that
    // holds two blank lines. Blank lines are no events, so that run counts 0, while the file
    // counts 2.
    for (const QString &input : {QString("never_started.jsonl"), QString()}) {
        const HostRun run = input.isEmpty() ? host({"run"}, "\n\n") : replay(input);
        const int events = input.isEmpty() ? 0 : 2;
        // Needed for the standard input case, since only replay() checks the exit status itself.
        EXPECT_EQ(run.exitCode, 0) << input.toStdString();
        EXPECT_TRUE(run.out.isEmpty()) << input.toStdString();
        EXPECT_EQ(run.errText(), QStringLiteral("vesk-host: events replayed: %1, replies and "
                                                "warnings written: 0, kicks sent: 0\n")
                                     .arg(events));
        // A missing log is a stronger sign than an empty one: the plug-in never got as far as
        // opening it.
        EXPECT_FALSE(logExists()) << input.toStdString();
    }
}

TEST_F(RunEventsTest, StandardInputIsReplayedLikeAFile)
{
    // Without a file name and with "-" the host reads standard input. The log must equal that of
    // the same transcript replayed as a file, and since it is compared after each pass, the second
    // run must not add to the first one's lines.
    for (const QStringList &arguments : {QStringList{"run"}, QStringList{"run", "-"}}) {
        const HostRun run = hostWithInputFile(arguments, dataFile("protocols.jsonl"));
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        EXPECT_EQ(logLines(), (startupLogLines() + QStringList{protocolLoaded[0], protocolLoaded[1],
                                                               protocolLoaded[0], protocolLoaded[1],
                                                               unloadLine}));
    }
}

TEST_F(RunEventsTest, MessageReachesThePluginThroughItsProtocolWithItsFormatRuns)
{
    // The font-size rule judges the first run: 10 when none is given, "size" for one
    // run, the first of "formats" otherwise.
    const HostRun run = replay("message.jsonl");
    // The number in front is the event's line in the transcript, so inserting a line there shifts
    // these expectations. Messages go out through the protocol and account they came in by: the
    // hall message is answered as irc/bob, the lobby ones as sim/me.
    EXPECT_EQ(run.outLines(),
              (QStringList{
                  "line 3: sim/me writes to lobby: " + banner + warningFormat,
                  "line 4: irc/bob writes to hall: " + banner + warningFormat,
                  "line 7: sim/me kicks ola from lobby: " + banner +
                      " - ola - Pisanie niedozwolona czcionka w tym pokoju powoduje kicka/bana",
                  "line 8: sim/me kicks ola from lobby: " + banner +
                      " - ola - Pisanie niedozwolona czcionka w tym pokoju powoduje kicka/bana",
              }));
    // The totals agree with the four lines above: two "writes" and two "kicks" out of nine events.
    EXPECT_EQ(run.errText(), "vesk-host: events replayed: 9, replies and warnings written: 2, "
                             "kicks sent: 2\n");
    // A stanza in the log runs into the line after it.
    EXPECT_EQ(logLines().join("").count("CONF_MSG_RECVD signal \n"), 6);
}

TEST_F(RunEventsTest, JoinAndStatusChangeMakeAndUnmakeARoomAdmin)
{
    const HostRun run = replay("membership.jsonl");
    // One kick is the whole output, so whatever else ola or another nick sends in this transcript
    // must pass without a reply.
    EXPECT_EQ(run.outLines(),
              (QStringList{"line 5: sim/me kicks ola from lobby: " + banner +
                           " - ola - Wklejanie linków na tym czacie jest zabronione, otrzymujesz "
                           "kicka/bana"}));
    const QStringList log = logLines();
    // mid(4, 3) takes the entries 4, 5 and 6, counted from zero. A change in the number of log
    // lines before them moves this window.
    EXPECT_EQ(log.mid(4, 3),
              (QStringList{"Bud_joined() \n", "acc,room, nick, usr_status, bid ... \n",
                           "added admin to db \n"}));
    // These two are looked for anywhere in the log, so their place and order are not checked.
    EXPECT_TRUE(log.contains("admin detected \n"));
    EXPECT_TRUE(log.contains("but does not have priviledges now - removing him form db \n"));
}

TEST_F(RunEventsTest, SettingsApplyFromTheNextMessage)
{
    const QString reply = R"({"line":%1,"protocol":"sim","account":"me","action":"message",)"
                          R"("room":"lobby","text":")" +
                          banner +
                          R"(","formats":[{"offset":0,"length":0,"color":"#000000","size":%2,)"
                          R"("family":"Arial","flags":1}]})";
    HostRun run = replay("settings_event.jsonl", {"--output", "jsonl"});
    EXPECT_EQ(run.outLines(), (QStringList{reply.arg(1).arg(8), reply.arg(3).arg(12)}));
    EXPECT_TRUE(run.err.isEmpty()) << "no summary with jsonl";

    // A settings file is applied before the first event.
    const QString settings = writeFile("small.json", R"({"ost_font_size_set": 3})");
    run = replay("settings_event.jsonl", {"--output", "jsonl", "--settings", settings});
    EXPECT_EQ(run.outLines(), (QStringList{reply.arg(1).arg(3), reply.arg(3).arg(12)}));
}

TEST_F(RunEventsTest, SignalCarriesAccountsAndFormatRuns)
{
    const HostRun run = replay("signal_message.jsonl");
    // The reply leaves through irc/bob, the account carried by the signal, and not through sim/me.
    EXPECT_EQ(run.outLines(), (QStringList{"line 2: irc/bob writes to lobby: " + banner +
                                           "  (size 8, Arial, #000000, flags 1)"}));
    EXPECT_TRUE(logLines().contains("bot.info processed \n"));
    EXPECT_TRUE(logLines().contains("added admin to db \n"));
}

} // namespace
