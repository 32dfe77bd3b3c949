// The room admin register, fed by the membership events: one record per (nick, room)
// that the host reported with an administrator's status, possibly more than one for the
// same pair. Nicks and rooms compare exactly. Runs on the host's event thread only.
#pragma once

#include <QList>
#include <QString>

struct AdminEntry {
    QString nick;
    QString room;
    // The member status code in decimal; stored, never read.
    QString statusText;
};

// Defined in plugin/process_objects.cpp beside the other process-wide objects, which
// fixes the order in which they are built and destroyed.
extern QList<AdminEntry> adminDb;

// The index of the first record for `nick` in `room`, or -1; traced in the log.
int FindAdmin(const QString &nick, const QString &room);

// Appends a record, and removes the record at `index` (0 <= index < adminDb.size()).
// Neither writes to the log.
void appendAdmin(const AdminEntry &entry);
void removeAdminAt(int index);
