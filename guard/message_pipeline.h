// The screening of one room message ("conference_message_received"): the "bot.info"
// reply, the guarded-room and exemption gates, the settings snapshot and the rules in
// their fixed order (font size, the anti-flood switch, links in the message, keywords,
// links in the nick). No rule stops the next. Runs on the host's event thread.
#pragma once

#include "vesk_plugin.h"

// `settings` is the plug-in object whose settings page the message is judged by.
void screenMessage(const VeskPlugin &settings, const QList<VeskArg> &args);
