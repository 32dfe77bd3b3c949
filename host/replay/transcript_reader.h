// The transcript reader: one JSON object per line, each a room event
// (host/session/room_event.h). The reader checks each line as it comes and follows the start-up
// rules far enough to know which protocols are registered by then, so a whole file can be checked
// before anything is replayed and standard input line by line.
#pragma once

#include "host/session/room_event.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>

#include <simdjson.h>

// Longer lines are refused unread: no room event comes near this size, and reading on
// would let one line take any amount of memory.
constexpr int maxTranscriptLineBytes = 1024 * 1024;

class TranscriptReader {
public:
    enum class Outcome { Event, Blank, Error };

    // `settingsFields`: the plug-in's settings page, for "settings" events.
    explicit TranscriptReader(const QList<VeskField> &settingsFields);

    // Reads the next line, given without its line feed; lines are numbered from 1. An
    // Error leaves `error` saying what is wrong with the line, without its place.
    Outcome readLine(const QByteArray &line, RoomEvent *event, QString *error);

    qint64 lineNumber() const { return m_lineNumber; }

    // From now on the events read carry only their type and line: every line is still
    // checked as before, but the texts that only a replay uses are not made.
    void checkOnly() { m_checkOnly = true; }
    // From now on the lines read are ones that a reader has already checked, in the same
    // order from the first line: the events are read from them as before, but what
    // could only be wrong with an unchecked line is not looked for again.
    void readChecked() { m_readChecked = true; }

private:
    bool readEvent(const simdjson::dom::object &object, RoomEvent *event, QString *error);
    bool readSignalArgument(const simdjson::dom::element &value, int index,
                            SignalArgument *argument, QString *error) const;
    // Whether `protocol` (of the member or argument `where`) names a registered protocol.
    bool isRegistered(const QString &protocol, const QString &where, QString *error) const;
    void startUp();

    // Kept for every line: it holds its buffers from one line to the next.
    simdjson::dom::parser m_parser;
    QList<VeskField> m_settingsFields;
    QSet<QString> m_protocols;
    bool m_started = false;
    bool m_checkOnly = false;
    bool m_readChecked = false;
    qint64 m_lineNumber = 0;
};
