// Playing the messenger against the plug-in's process-wide objects, as the tests, the
// fuzzers and the benchmarks all do: the plug-in put back as the library loaded it,
// its settings changed through the host's store, and the argument lists of the host's
// signals as the messenger builds them.
#pragma once

#include "vesk_host.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace HostPlay {

// The log closed, no handler connected and every connection accepted again, the initial
// settings, both registers empty. Protocols stay registered as they are.
void resetPlugin();

// Change one field of the plug-in's settings page; false when it has no field `key`.
bool setText(const char *key, const QString &text);
bool setChecked(const char *key, bool checked);
bool setIntValue(const char *key, int value);
bool setSelectedId(const char *key, const QString &id);

// One format run of `fontSize` in the messenger's default face (black Arial).
QList<VeskTextFormat> formatRun(int fontSize);

// "conference_message_received": account, room, nick, text, time, format runs.
QList<VeskArg> messageArgs(VeskAccountConnection *account, const QString &room, const QString &nick,
                           const QString &text, const QList<VeskTextFormat> &formats);
// "conference_buddy_joined": account, room, nick, status, member id (here the nick).
QList<VeskArg> joinedArgs(VeskAccountConnection *account, const QString &room, const QString &nick,
                          int status);
// "conference_buddy_changed": account, room, nick, status.
QList<VeskArg> changedArgs(VeskAccountConnection *account, const QString &room, const QString &nick,
                           int status);

// The lines every start-up writes to the log, in order.
const QStringList &startupLogLines();
// The lines every room message writes before the guarded-room gate decides, when the
// room list is not empty.
const QStringList &messageHeadLogLines();

} // namespace HostPlay
