// vesk-host's exit statuses.
#pragma once

namespace ExitStatus {
constexpr int Replayed = 0;
constexpr int PluginRefused = 1;
// A usage error, or a settings file or transcript that cannot be read or is invalid.
constexpr int BadInput = 2;
} // namespace ExitStatus
