#include "host/cli/run_command.h"

#include "host/io/console.h"
#include "host/io/exit_status.h"
#include "host/replay/transcript_source.h"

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
    session.applySettings();
    status = transcript.replayInto(session);
    session.finish(HostSession::Ending::Unload);
    if (status == ExitStatus::Success)
        status = outputs.printEnd();
    return status;
}
