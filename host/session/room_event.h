// One event of the rooms as the host session hands it to the plug-in, whichever source
// it came from: a transcript line, or what arrived from a live room. Also the host's own
// steps (the plug-in's start-up, what the host does at the end), which the outputs show
// like events but do not count.
#pragma once

#include "host/session/settings_file.h"

#include "vesk_data.h"

#include <QList>
#include <QString>

// One argument of a "signal" event's list.
struct SignalArgument {
    enum class Kind { Empty, Text, Integer, Account, Plugin, Formats };

    Kind kind = Kind::Empty;
    QString text; // the text, or the protocol id of an account or a plug-in
    int integer = 0;
    QList<VeskTextFormat> formats;
};

struct RoomEvent {
    // End: what the host does after the last event, or as a live bot stops.
    enum class Type { Protocol, Start, Message, Join, Status, Settings, Quit, Unload, Signal, End };

    Type type = Type::Start;
    qint64 line = 0;   // the transcript line; 0 when there is none
    QString arrivedAt; // a live event: when it arrived, shown in place of the line
    // A step of the host's own rather than an event of the rooms: not counted.
    bool hostStep = false;

    // "protocol": the id being registered; message, join, status: the protocol named, or
    // empty for the first one registered (a protocol id is never empty).
    QString protocol;
    QString uid;

    QString room;
    QString nick;
    // A live occupant whom the plug-in knows by another nick than `nick`: the room's.
    QString shownNick;
    QString text;
    // When it happened, as the transcript says; a message's own time, which the plug-in
    // gets.
    QString time;
    QString memberId;
    int status = 0;
    QList<VeskTextFormat> formats;

    QList<SettingValue> settings;

    QString source;
    QString signal;
    QList<SignalArgument> arguments;
};

// The name of an event type as transcripts and the outputs write it: "message", "end".
QString roomEventTypeName(RoomEvent::Type type);

// A step of the host's own of `type`; `arrivedAt` as for a live event.
RoomEvent hostStep(RoomEvent::Type type, const QString &arrivedAt = QString());

// The format run that a message carries when nothing says otherwise: the whole text,
// `size`, Arial, black, no flags.
VeskTextFormat defaultFormatRun(int size = 10);
