// Reading the diagnostic log back as the plug-in writes it: a run of fixed lines, each
// ending in its own line feed, and kick stanzas, which carry no line end, so that the
// next entry continues behind them on the same line.
#pragma once

#include <QByteArray>
#include <QList>
#include <QSet>

// Every fixed line that the plug-in writes, byte for byte.
const QSet<QByteArray> &fixedLogLines();

struct LogEntry {
    enum class Kind { Line, Stanza };
    Kind kind = Kind::Line;
    QByteArray text;
    // A stanza that the plug-in found not to be XML: "Niepoprawny node ! \n" follows it
    // and it was not sent.
    bool rejected = false;
};

// Splits `bytes` into entries. False, with `error` saying where, when the bytes hold
// anything but fixed lines and stanzas.
bool splitLogEntries(const QByteArray &bytes, QList<LogEntry> *entries, QByteArray *error);
