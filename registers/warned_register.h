// The warned-nick register: every sender warned and not kicked since the library was
// loaded, shared by all accounts and rooms. Runs on the host's event thread only.
#pragma once

#include <QString>
#include <QStringList>

extern QStringList warnedDb;

void AddWarned(QString nick);
int FindWarned(QString nick);
void RemoveWarned(QString nick);
