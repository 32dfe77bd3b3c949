// Telling the service manager how the program stands (sd_notify's protocol): one
// datagram of "NAME=VALUE" lines to the socket that $NOTIFY_SOCKET names, a path, or
// "@NAME" for the abstract namespace. Without the variable nothing is sent, so that a
// program started by hand runs as it always did.
#pragma once

#include <QByteArray>

namespace ServiceManager {

// Sends `state` ("READY=1", "STATUS=...", "STOPPING=1", "RELOADING=1", several
// separated by line feeds); false when no service manager listens or it cannot be told.
bool notify(const QByteArray &state);

} // namespace ServiceManager
