// Everything one screening of a room message works on. It lives for one call of the
// handler; nothing of it is kept between messages.
#pragma once

#include "guard/rule_settings.h"
#include "guard/text_findings.h"

#include "vesk_data.h"

#include <QList>
#include <QString>

class VeskAccountConnection;
class VeskProtocol;

struct MessageContext {
    // Host objects, used and never owned.
    VeskAccountConnection *connection = nullptr;
    VeskProtocol *protocol = nullptr;
    QString roomId;
    QString nick;
    QString text;
    QList<VeskTextFormat> formats;

    QList<VeskTextFormat> warnFormats;
    QString infoBanner;
    // Set once the message has passed both gates.
    QString noticePrefix;
    RuleSettings settings;
    // What the rules look for in `text`, found once for all of them.
    TextFindings findings;
};
