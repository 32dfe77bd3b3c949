// Opening the files vesk-host reads, with a message that names the file when it cannot.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

// Opens `file` for reading. False with `error` ("FILE: cannot read it: ...") when it is
// missing, a folder or unreadable.
bool openInputFile(QFile &file, QString *error);

// Reads a whole small file; refuses one larger than `maxBytes`.
bool readSmallFile(const QString &path, int maxBytes, QByteArray *bytes, QString *error);

// Reads a whole small file that must be a regular file (a symbolic link to one is
// followed): a FIFO, device or socket in its place is refused at once, never waited on.
bool readSmallRegularFile(const QString &path, int maxBytes, QByteArray *bytes, QString *error);
