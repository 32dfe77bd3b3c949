// The room admin register, fed by the membership events. Runs on the host's event
// thread only.
#pragma once

#include <QList>
#include <QString>

struct AdminEntry {
    QString nick;
    QString room;
    QString statusText;
};

extern QList<AdminEntry> adminDb;

int FindAdmin(QString nick, QString room);
