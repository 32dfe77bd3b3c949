// The plug-in's process-wide objects, defined together so that they are built in this
// order when the library loads and destroyed in the reverse order when it unloads.

#include "diagnostic_log.h"
#include "kestrix_plugin.h"
#include "registers/admin_register.h"
#include "registers/warned_register.h"

QFile logFile;
QStringList warnedDb;
QList<AdminEntry> adminDb;
KestrixPlugin kestrixPlugin;
