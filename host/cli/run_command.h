// `vesk-host run`: loads the plug-in, applies a settings file, checks and replays a
// transcript, and unloads everything again; with `--report`, writes the run as a web page.
#pragma once

#include "host/cli/session_outputs.h"

#include <QString>

struct RunOptions {
    SessionOptions session;
    QString transcriptPath; // "-": standard input
    // Progress on standard error: Auto shows it when that is a terminal.
    enum class Progress { Auto, Shown, Hidden };
    Progress progress = Progress::Auto;
    QString comparePath; // a second settings file to compare with; empty: none
    QString reportPath;  // the web page to write; empty: none
};

// The exit status: 0 replayed, 1 plug-in refused, 2 unreadable or invalid input, 4 the
// output (or the copy of the transcript, or the report) could not be written.
int runTranscript(const RunOptions &options);

// What a report's page says of the run above its pictures: the transcript and the
// settings it was replayed under.
QString reportTitle(const RunOptions &options);
// The settings file's path, or "the initial settings" for none.
QString settingsName(const QString &path);
// `text` with its first letter in upper case: "Events replayed: 12, ...".
QString sentence(QString text);
