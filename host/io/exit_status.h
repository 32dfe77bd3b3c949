// vesk-host's exit statuses.
#pragma once

namespace ExitStatus {
// The command did what it was asked: a transcript replayed, a report printed, help shown.
constexpr int Success = 0;
constexpr int PluginRefused = 1;
// A usage error, or a settings file or transcript that cannot be read or is invalid.
constexpr int BadInput = 2;
// `connect` could not reach the server, or the server refused the login, at start-up.
constexpr int ServerRefused = 3;
// The output could not be written: a full disk, a closed standard output.
constexpr int OutputFailed = 4;
// `check` found something the bot needs missing: a right, a room, a feature.
constexpr int NotReady = 5;
} // namespace ExitStatus
