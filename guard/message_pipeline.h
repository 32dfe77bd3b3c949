// The screening of one room message ("conference_message_received").
#pragma once

#include "vesk_plugin.h"

// `settings` is the plug-in object whose settings page the message is judged by.
void screenMessage(const VeskPlugin &settings, const QList<VeskArg> &args);
