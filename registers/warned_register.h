// The warned-nick register: every sender warned and not kicked since the library was
// loaded, shared by all accounts and rooms. Nicks compare exactly (case-sensitive); an
// empty nick is never stored and never found. Every call traces itself in the log.
// Runs on the host's event thread only.
#pragma once

#include <QString>
#include <QStringList>

// Defined in plugin/process_objects.cpp beside the other process-wide objects, which
// fixes the order in which they are built and destroyed.
extern QStringList warnedDb;

void AddWarned(const QString &nick);
// The index of the first entry equal to `nick`, or -1.
int FindWarned(const QString &nick);
// Removes the first entry equal to `nick`, if there is one.
void RemoveWarned(const QString &nick);
