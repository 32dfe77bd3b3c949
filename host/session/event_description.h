// One room event in the terms that every source of events shares: a transcript line or
// something that arrived from a live room, as the host hands it to the plug-in.
#pragma once

#include <QString>
#include <QStringList>

// One event in the terms that a transcript and a live room share. Members that the event
// type does not have stay empty.
struct EventDescription {
    qint64 line = 0; // the transcript line; 0 when there is none
    QString time;    // a live event: when it arrived, shown in place of the line
    // "protocol", "start", "message", "join", "status", "settings", "quit", "unload",
    // "signal", or "end" for what the host does after the last event
    QString type;

    QString room;
    QString nick; // message: the sender; join, status: the member
    QString text; // message
    int status = 0;
    QString protocol; // "protocol": the id registered, with `uid`
    QString uid;
    QStringList settingKeys; // "settings": the keys changed
    QString source;          // "signal"
    QString signal;
    // False for a step of the host's own rather than an event of the rooms (what it does
    // after the last event, a live host's start-up): not counted among the events.
    bool counted = true;
};
