// Everything one screening of a room message works on. It lives for one call of the
// handler; nothing of it is kept between messages.
#pragma once

#include "guard/rule_settings.h"
#include "guard/text_findings.h"

#include "vesk_data.h"

#include <QList>
#include <QString>

class VeskAccountConnection;
class VeskPlugin;
class VeskProtocol;

struct MessageContext {
    // The plug-in, whose settings page the notices' texts are read from, and host
    // objects: used, never owned.
    const VeskPlugin *plugin = nullptr;
    VeskAccountConnection *connection = nullptr;
    VeskProtocol *protocol = nullptr;
    QString roomId;
    QString nick;
    QString text;
    QList<VeskTextFormat> formats;

    // The font size of the plug-in's own room messages.
    int warningFontSize = 0;
    QString infoBanner;
    // Set once the message has passed both gates.
    RuleSettings settings;
    // What the rules look for in `text`, found once for all of them.
    TextFindings findings;
};
