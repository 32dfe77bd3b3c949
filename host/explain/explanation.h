// Why the guard bot did what it did during one event: the plug-in's own log lines that
// the event produced, then each call it made, named with the rule whose text it carries,
// and each kick it logged but could not send.
// Used by `run --explain` for every transcript event, and meant for live rooms alike:
// nothing here knows where the event came from.
//
// Log lines are bytes (the plug-in writes 8-bit text); each keeps its line feed, and
// the last one of an event may have none (a kick stanza is logged without a line end).
#pragma once

#include "host/explain/notice_rules.h"
#include "host/io/one_line.h"
#include "host/session/call_output.h"
#include "host/session/room_event.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// A room event as an explanation shows it, wherever it came from. Members that the event
// type does not have stay empty.
struct EventDescription {
    qint64 line = 0; // the transcript line; 0 when there is none
    QString time;    // a live event: when it arrived, shown in place of the line
    RoomEvent::Type type = RoomEvent::Type::Start;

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

struct ExplainedAction {
    RecognisedAction recognised;
    QByteArray printed; // the call as the output prints it on its own; empty for an unsent kick
    // An unsent kick as the log holds it, its room and nick the event's own where the log
    // holds their 8-bit form.
    KickStanza unsentKick{};
};

struct EventExplanation {
    EventDescription event;
    QList<QByteArray> log;
    QList<ExplainedAction> actions;
};

// Where the event stands: "line 7", or for a live event the time it arrived.
QString eventPlace(const EventDescription &event);
// A room message, as a "message" event or the plug-in's signal for one fired by hand.
bool isRoomMessage(const EventDescription &event);

// `bytes` split after each line feed; a last piece without one is kept as it is.
QList<QByteArray> splitLogEntries(const QByteArray &bytes);

// True with `kick` holding what `entry` shows when it is a kick stanza that the plug-in
// logged and then refused to send, as it is no well-formed XML: the stanza and, right
// behind it, the line that says so. The values are read as the 8-bit log holds them, the
// references the plug-in writes resolved. False, `kick` unchanged, for any other entry.
bool readUnsentKick(const QByteArray &entry, KickStanza *kick);

// The event with its log lines and its actions: the calls made during it, and each kick
// its log shows unsent, in the order the rules act. Each is named against `texts`, the
// notice texts of the settings in force for the event.
EventExplanation explainEvent(const EventDescription &event, const QList<QByteArray> &log,
                              const QList<PrintedCall> &calls, const NoticeTexts &texts);

// For a person: a heading line, "  log: LINE" per log line ("  log, no line end: " for
// one without), "  SANCTION (RULE): CALL" per action (for an unsent kick, what it was and
// why it was not sent). Log bytes are read as Latin-1; backslashes and control
// characters are shown as escapes. `printed` must be text lines.
QByteArray explanationText(const EventExplanation &explanation);
// One JSON object and a line feed; `printed` must be JSON objects. An unsent kick's
// action holds its "line" (or "time") and its "kick" as a sent kick's does.
QByteArray explanationJson(const EventExplanation &explanation);

// The pieces of both, for output that shows an event's explanation more than once (a
// comparison): the heading without its line feed; the log and action lines, each after
// `indent`; the event's members ("line":7,"event":...), the "log":[...] member and the
// "actions":[...] member of the JSON object, appended to `out` with no comma around them.
QString explanationHeading(const EventDescription &event);
QByteArray explanationBody(const EventExplanation &explanation, const QByteArray &indent);
void appendExplanationEvent(QByteArray &out, const EventDescription &event);
void appendExplanationLog(QByteArray &out, const QList<QByteArray> &log);
void appendExplanationActions(QByteArray &out, const EventExplanation &explanation);

// Whether two runs did the same thing: the same calls printed alike, named by the same
// rules, and the same kicks unsent.
bool sameActions(const QList<ExplainedAction> &a, const QList<ExplainedAction> &b);
