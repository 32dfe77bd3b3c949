// The plug-in's process-wide objects, defined together so that they are built in this
// order when the library loads and destroyed in the reverse order when it unloads.

#include "plugin/kestrix_plugin.h"
#include "registers/admin_register.h"
#include "registers/warned_register.h"
#include "services/diagnostic_log.h"

QFile logFile;
QStringList warnedDb;
QList<AdminEntry> adminDb;
KestrixPlugin kestrixPlugin;
