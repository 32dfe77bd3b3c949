// The diagnostic log: one file, "krx_log.txt" in the host process's current folder,
// emptied at each start-up. Every part of the plug-in traces its decisions here as fixed
// lines; the log adds nothing of its own. Writes while the log is closed are dropped.
#pragma once

#include <QByteArray>
#include <QFile>

// Defined in plugin/process_objects.cpp beside the other process-wide objects, which
// fixes the order in which they are built and destroyed.
extern QFile logFile;

void openLog();
void closeLog();

// Writes `text` exactly as given (a fixed line carries its own "\n").
void writeLog(const char *text);
void writeLog(const QByteArray &bytes);
