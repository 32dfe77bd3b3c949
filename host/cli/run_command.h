// `vesk-host run`: loads the plug-in, applies a settings file, checks and replays a
// transcript, and unloads everything again.
#pragma once

#include "host/session/call_output.h"

#include <QString>

struct RunOptions {
    QString pluginPath;
    QString settingsPath;   // empty: every field keeps its initial value
    QString transcriptPath; // "-": standard input
    CallOutput::Format format = CallOutput::Format::Text;
    bool explain = false; // under each event its log lines and its calls with their rules
    bool summary = false; // at the end, the tables per rule and per nick
};

// The exit status: 0 replayed, 1 plug-in refused, 2 unreadable or invalid input.
int runTranscript(const RunOptions &options);
