#include "host/cli/run_command.h"

#include "host/io/console.h"
#include "host/io/exit_status.h"
#include "host/replay/replay_progress.h"
#include "host/replay/transcript_source.h"

#include <memory>

#include <unistd.h>

namespace {

// The progress of the replay as `options` ask for it, following `session`; null for none.
std::unique_ptr<ReplayProgress> progressFor(const RunOptions &options, qint64 events)
{
    const bool terminal = ::isatty(STDERR_FILENO) == 1;
    const bool shown = options.progress == RunOptions::Progress::Auto
                           ? terminal
                           : options.progress == RunOptions::Progress::Shown;
    return shown ? std::make_unique<ReplayProgress>(events, terminal) : nullptr;
}

} // namespace

int runTranscript(const RunOptions &options)
{
    HostSession session(options.session.format, console());
    int status = openSession(session, options.session);
    if (status != ExitStatus::Success)
        return status;
    TranscriptSource transcript(options.transcriptPath, session.settingsFields());
    status = transcript.open();
    if (status != ExitStatus::Success)
        return status;

    SessionOutputs outputs(session, options.session);
    std::unique_ptr<ReplayProgress> progress = progressFor(options, transcript.eventCount());
    if (progress)
        session.addObserver(*progress);
    session.applySettings();
    status = transcript.replayInto(session);
    if (progress) {
        session.removeObserver(*progress);
        progress->finish();
    }
    session.finish(HostSession::Ending::Unload);
    if (status == ExitStatus::Success)
        status = outputs.printEnd();
    return status;
}
