// The membership handlers: "conference_buddy_joined" and "conference_buddy_changed".
#pragma once

#include "vesk_plugin.h"

void memberJoined(const QList<VeskArg> &args);
void memberChanged(const QList<VeskArg> &args);
