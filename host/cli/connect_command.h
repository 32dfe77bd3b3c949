// `vesk-host connect`: guards live rooms on an XMPP server with the plug-in.
#pragma once

#include "host/session/call_output.h"
#include "host/io/exit_status.h"

#include <QString>

struct ConnectOptions {
    QString pluginPath;
    QString accountPath;
    QString settingsPath; // empty: every field keeps its initial value
    QString statePath;    // empty: kestrix-state.json beside the account file
    CallOutput::Format format = CallOutput::Format::Text;
    bool explain = false; // each event as it arrives, with its log lines and actions
    bool summary = false; // the tables per rule and per nick when the bot ends
};

// Runs until SIGINT or SIGTERM (status 0) or a failed start-up: 1 plug-in refused, 2 a
// bad account, password, settings or state file, 3 the server refused or is unreachable.
// Needs a QCoreApplication.
int connectToRooms(const ConnectOptions &options);
