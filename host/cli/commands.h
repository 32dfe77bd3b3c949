// vesk-host's command line: the commands info, settings, run, connect and archive with their
// options.
#pragma once

#include <QStringList>

// Runs the command that `arguments` (the program name first) ask for; returns the exit
// status. Needs a QCoreApplication.
int runVeskHost(const QStringList &arguments);
