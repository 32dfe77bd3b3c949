// Opening the files vesk-host reads, with a message that names the file when it cannot.
#pragma once

#include <QByteArray>
#include <QString>

// Opens `path` for reading. False with `error` ("FILE: cannot read it: ...") when it is
// missing, a folder or unreadable. `seekable` tells whether it can be read twice.
bool openInputFile(const QString &path, int *fd, bool *seekable, QString *error);

// Reads a whole small file; refuses one larger than `maxBytes`.
bool readSmallFile(const QString &path, int maxBytes, QByteArray *bytes, QString *error);
