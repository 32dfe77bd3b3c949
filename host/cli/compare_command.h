// `vesk-host run --settings A --compare B`: the transcript replayed under both settings
// files, and only what differs printed (see host/explain/configuration_comparison.h).
//
// The plug-in is one library with process-wide state (one log file, one settings store,
// its registers), so each configuration runs in a process of its own: once the plug-in is
// loaded, both files read and the transcript checked whole, the process forks. The child
// replays under B in a temporary folder, where its log goes, and hands back what it did
// event by event through a pipe; the parent replays under A in the current folder beside
// it, so that krx_log.txt ends as `run --settings A` would leave it. The two run at the
// same time, and neither waits for the other but where the parent reads B's event.
#pragma once

#include "host/cli/run_command.h"

// The exit status as runTranscript's; 0 when both replays ran, whether they differ or not.
int compareTranscript(const RunOptions &options);
