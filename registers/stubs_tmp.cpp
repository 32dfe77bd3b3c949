/*
 * Bodies with no effect for the register and handler functions: additions, removals and events
 * change nothing, and both searches answer -1.
 */
#include "admin_register.h"
#include "membership_events.h"
#include "warned_register.h"
#include "guard/message_pipeline.h"
void AddWarned(QString) {}
int FindWarned(QString) { return -1; }
void RemoveWarned(QString) {}
int FindAdmin(QString, QString) { return -1; }
void memberJoined(const QList<VeskArg> &) {}
void memberChanged(const QList<VeskArg> &) {}
void screenMessage(const VeskPlugin &, const QList<VeskArg> &) {}
