// The three standard streams as vesk-host found them when it started.
#pragma once

namespace StandardStreams {

// To be called first in main, before anything opens a file: a standard stream that is
// closed gets /dev/null in its place, so that no file opened later (the plug-in's log,
// Qt's own descriptors) takes its number and receives the output or stands in for the
// input. Which ones were closed is remembered.
void holdClosedOnes();

bool inputClosed();
bool outputClosed();
bool errorsClosed();

// Whether standard error is the journal's stream: $JOURNAL_STREAM names its device and
// inode ("DEV:INO", as a service manager sets it) and standard error is no terminal.
bool errorsGoToJournal();

} // namespace StandardStreams
