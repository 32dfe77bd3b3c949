// `vesk-host archive`: a room's message archive fetched from the XMPP server and written
// to standard output as a transcript that `vesk-host run` replays.
#pragma once

#include <QDateTime>
#include <QString>

struct ArchiveOptions {
    QString accountPath;
    QString room;
    QDateTime since; // invalid: from the archive's start
    QDateTime until; // invalid: to its end
};

// A time as --since and --until take it: a UTC date and time in ISO 8601
// ("2026-05-04T18:02:11Z", seconds and their fractions optional) or a date alone (its
// midnight, UTC). False for anything else, a time without its "Z" included.
bool readUtcTime(const QString &text, QDateTime *time);

// Fetches the archive page by page, writing each page as it comes: 0 when the whole
// archive (or period) was written, 2 a bad account or password file, 3 the server
// could not be reached or refused the login, the room or its archive (the connection
// lost on the way included), 4 the output could not be written. Needs a
// QCoreApplication.
int fetchArchive(const ArchiveOptions &options);
