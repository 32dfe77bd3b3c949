// Waiting in tests that talk to real processes and sockets: every wait runs the event
// loop and is bounded.
#pragma once

#include <functional>

// Runs the event loop until `done` holds or `timeoutMs` have passed; returns `done()`.
bool waitUntil(const std::function<bool()> &done, int timeoutMs = 10000);

// Runs the event loop for `ms` (to show that something does not happen).
void runEventsFor(int ms);
