// `vesk-host connect`: guards live rooms on an XMPP server with the plug-in.
#pragma once

#include "host/cli/session_outputs.h"

#include <QString>

#include <memory>

class LiftState;
struct XmppAccount;

struct ConnectOptions {
    SessionOptions session; // its settings file is read again whenever it changes
    QString accountPath;
    QString statePath;  // empty: kestrix-state.json beside the account file
    QString recordPath; // empty: no recording
};

// Runs until SIGINT, SIGTERM, SIGQUIT or SIGUSR1 (status 0) or a failed start-up: 1 plug-in
// refused, 2 a bad account, password, settings or state file or a recording that cannot be
// written, 3 the server refused or is unreachable; 4 at the end when the recording could
// not be written to the last. Needs a QCoreApplication.
int connectToRooms(const ConnectOptions &options);

// Reads the account file, says its warnings, then takes and reads the state file of
// pending lifts (`statePath`, or kestrix-state.json beside the account file when empty),
// as connect does: the exit status, Success or BadInput after reporting why.
int readAccountFiles(const QString &accountPath, const QString &statePath, XmppAccount *account,
                     std::unique_ptr<LiftState> *lifts);
