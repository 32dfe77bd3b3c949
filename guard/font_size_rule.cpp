/*
 * Judges a message by the size of its first format run and passes an offence on to WarnOrKick,
 * which gets both log lines and is left to choose between warning and kick. The findings in the
 * context must be filled before the check runs, because a system message is recognised from them.
 */
#include "guard/font_size_rule.h"

#include "guard/message_context.h"
#include "guard/sanctions.h"

#include "services/diagnostic_log.h"

const QString &systemMarker()
{
    // Built on the first call and kept, so the returned reference stays valid between calls.
    static const QString marker = QStringLiteral("/") + QString::fromUtf8(KESTRIX_CHAT_DOMAIN) +
                                  QStringLiteral("/regulamin-czat.html");
    return marker;
}

void CheckFontSize(const MessageContext &context)
{
    const RuleSettings &settings = context.settings;
    if (!settings.fontSizeSet)
        return;
    writeLog("checking font size \n");
    if (context.findings.systemMarker)
        return;
    writeLog("msg does not contain system msg \n");
    writeLog(settings.warnFirst
                 ? "Warning set active \n"
                 : "Users will not be warned if they break rules, instead kicked \n");
    // A message without format runs has no size to judge.
    if (context.formats.isEmpty())
        return;
    const int size = context.formats.first().fontSize;
    // Both bounds are allowed sizes: with 8 and 14, a size of 14 passes and 15 is an offence.
    if (size >= settings.fontSizeMin && size <= settings.fontSizeMax)
        return;
    WarnOrKick(context, NoticeRule::FontSize,
               "User is in warned database - kicking for fontsize \n",
               "User is not in warned database - saving his username and warning him for font "
               "size\n");
}
