// Room events written as transcript lines, the form the transcript reader reads back:
// every text kept as it is, lone surrogates and control characters included.
#pragma once

#include "host/session/room_event.h"

#include "vesk_host.h"

#include <QByteArray>
#include <QList>
#include <QString>

// The transcript line (without its line feed) of `event`, with `time` as its "time"
// member unless empty. A message's own time is the one it carries whatever `time` says:
// the plug-in is handed that one. "end", a step of the host's own, has no line: empty.
QByteArray transcriptLine(const RoomEvent &event, const QString &time = QString());
// The same line appended to `line`, for a writer that keeps its buffer from line to line.
void appendTranscriptLine(QByteArray &line, const RoomEvent &event, const QString &time);

// A "settings" event holding every field's current value.
RoomEvent settingsEvent(const QList<VeskField> &fields);
