// One event of a transcript, as the reader has checked it and the replay fires it.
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

struct TranscriptEvent {
    enum class Type { Protocol, Start, Message, Join, Status, Settings, Quit, Unload, Signal };

    Type type = Type::Start;
    qint64 line = 0;

    // "protocol": the id being registered; message, join, status: the protocol named, or
    // empty for the first one registered (a protocol id is never empty).
    QString protocol;
    QString uid;

    QString room;
    QString nick;
    QString text;
    QString time;
    QString memberId;
    int status = 0;
    QList<VeskTextFormat> formats;

    QList<SettingValue> settings;

    QString source;
    QString signal;
    QList<SignalArgument> arguments;
};

// The format run that a message without "size" or "formats" carries, and the defaults
// of a run's members.
VeskTextFormat defaultFormatRun();
