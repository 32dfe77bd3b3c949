// `vesk-host run`: loads the plug-in, applies a settings file, checks and replays a
// transcript, and unloads everything again.
#pragma once

#include "host/call_output.h"

#include <QString>

struct RunOptions {
    QString pluginPath;
    QString settingsPath;   // empty: every field keeps its initial value
    QString transcriptPath; // "-": standard input
    CallOutput::Format format = CallOutput::Format::Text;
};

// The exit status: 0 replayed, 1 plug-in refused, 2 unreadable or invalid input.
int runTranscript(const RunOptions &options);
