// What the plug-in writes into a room: the "bot.info" banner, which also heads every
// notice, the notices of the rules, and the one format run they all go out in.
#pragma once

#include "vesk_data.h"

#include <QList>
#include <QString>
#include <QStringView>

// The "bot.info" reply and the head of every notice.
const QString &infoBanner();

// infoBanner, the sender's nick, each followed by " - ".
QString noticePrefix(const QString &banner, const QString &nick);

// A warning or kick notice: the prefix followed by the text of one setting.
QString noticeText(const QString &prefix, const QString &settingText);
// The same made from the prefix's parts, noticeText(noticePrefix(banner, nick), settingText).
QString noticeText(const QString &banner, const QString &nick, const QString &settingText);

// " - ", which follows the banner and the nick in a notice.
inline QStringView noticeSeparator() { return QStringView(u" - "); }

// Hands the parts of noticeText(noticePrefix(banner, nick), settingText) to `take` in
// order, so that the notice can be written elsewhere without being made first.
template <typename Take>
void forEachNoticePart(const QString &banner, const QString &nick, const QString &settingText,
                       Take &&take)
{
    take(QStringView(banner));
    take(noticeSeparator());
    take(QStringView(nick));
    take(noticeSeparator());
    take(QStringView(settingText));
}

// The one format run of everything the plug-in writes into a room.
QList<VeskTextFormat> warnFormats(int fontSize);
