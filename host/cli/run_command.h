// `vesk-host run`: loads the plug-in, applies a settings file, checks and replays a
// transcript, and unloads everything again.
#pragma once

#include "host/cli/session_outputs.h"

#include <QString>

struct RunOptions {
    SessionOptions session;
    QString transcriptPath; // "-": standard input
    // Progress on standard error: Auto shows it when that is a terminal.
    enum class Progress { Auto, Shown, Hidden };
    Progress progress = Progress::Auto;
};

// The exit status: 0 replayed, 1 plug-in refused, 2 unreadable or invalid input, 4 the
// output (or the copy of the transcript) could not be written.
int runTranscript(const RunOptions &options);
