// What the plug-in writes into a room: the "bot.info" banner, which also heads every
// notice, the notices of the rules, and the one format run they all go out in.
#pragma once

#include "vesk_data.h"

#include <QList>
#include <QString>

// The "bot.info" reply and the head of every notice.
const QString &infoBanner();

// infoBanner, the sender's nick, each followed by " - ".
QString noticePrefix(const QString &banner, const QString &nick);

// A warning or kick notice: the prefix followed by the text of one setting.
QString noticeText(const QString &prefix, const QString &settingText);
// The same made from the prefix's parts, noticeText(noticePrefix(banner, nick), settingText).
QString noticeText(const QString &banner, const QString &nick, const QString &settingText);

// The one format run of everything the plug-in writes into a room.
QList<VeskTextFormat> warnFormats(int fontSize);
