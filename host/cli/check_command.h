// `vesk-host check`: reads every file as `connect` would, logs in, asks each room what it
// is and joins it, and reports per room the bot's role and affiliation, which actions it
// could carry out, whether retraction is offered, and whether the settings guard the
// rooms the account joins; then leaves. Nothing is screened and nothing is sent to the
// rooms but the join and the leave.
#pragma once

#include "host/cli/session_outputs.h"

#include <QString>

struct CheckOptions {
    SessionOptions session; // the plug-in and the settings file
    QString accountPath;
    QString statePath; // empty: kestrix-state.json beside the account file
};

// 0 when everything the account and the settings ask for is in place, 5 when something
// is missing (each said on standard output); 1, 2, 3 as for connect. Needs a
// QCoreApplication.
int checkAccount(const CheckOptions &options);
