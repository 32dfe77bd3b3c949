/*
 * Sets, between fork and exec, the signal for the parent's end.
 */
#include "tests/host/live/ended_with_tests.h"

#include <csignal>

#include <sys/prctl.h>

void EndedWithTests::setupChildProcess() { ::prctl(PR_SET_PDEATHSIG, SIGKILL); }
