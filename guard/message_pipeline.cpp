/*
 * Takes the host's argument list for one room message, unpacks it into a context and carries that
 * context through the banner reply, the gates and the rules. Each stage fills fields that later
 * ones read, so the order matters. A message that fails to unpack or is stopped by a gate ends the
 * call before any rule runs.
 */
#include "guard/message_pipeline.h"

#include "guard/font_size_rule.h"
#include "guard/keyword_rule.h"
#include "guard/link_rules.h"
#include "guard/message_context.h"
#include "guard/notices.h"
#include "guard/rule_settings.h"
#include "guard/sanctions.h"

#include "registers/gate_checks.h"
#include "services/diagnostic_log.h"
#include "services/log_lines.h"

namespace {

// Arguments: 0 account, 1 room, 2 nick, 3 text, 4 time (unused), 5 format runs.
bool unpackMessage(const QList<VeskArg> &args, MessageContext &context)
{
    // Checked first because at() needs a valid index and the highest one read below is 5; the
    // unused time argument still counts towards the six.
    if (args.size() < 6)
        return false;
    context.connection = args.at(0).toAccount();
    // Must come before the protocol is asked for, which goes through this pointer.
    if (context.connection == nullptr)
        return false;
    context.protocol = context.connection->getProtocol();
    if (context.protocol == nullptr)
        return false;
    context.roomId = args.at(1).toString();
    context.nick = args.at(2).toString();
    context.text = args.at(3).toString();
    context.formats = args.at(5).toTextFormatList();
    return true;
}

} // namespace

void screenMessage(const VeskPlugin &settings, const QList<VeskArg> &args)
{
    writeLog(LogLine::messageReceived);
    MessageContext context;
    context.plugin = &settings;
    // On failure the context may be half filled, so nothing after this may use it.
    if (!unpackMessage(args, context)) {
        writeLog("message signal arguments incomplete - ignored \n");
        return;
    }
    writeLog("acc,proto,room_id,bid,msg,time, proto name... \n");

    context.warningFontSize = readWarningFontSize(settings);
    writeLog("ost_font_size_set \n");
    // The format run itself is made when a notice goes out.
    writeLog("Vesk Text Format SET \n");
    context.infoBanner = infoBanner();
    writeLog("hello msg set \n");

    // Answered in every room and for every sender: the gates come after it.
    if (context.text == QLatin1String(bannerRequest)) {
        // SendWarning receives the whole context, which is why the font size and banner are set
        // above.
        SendWarning(context, context.infoBanner);
        writeLog("bot.info processed \n");
    }

    const QString guardedRooms = readGuardedRooms(settings);
    writeLog(LogLine::roomListRead);
    if (!check_r(context.roomId, guardedRooms))
        return;
    writeLog(LogLine::roomGuarded);
    // Here true ends the screening, whereas at the room gate false does.
    if (CheckIsAdmin(context.nick, context.roomId, context.connection))
        return;
    writeLog(LogLine::senderScreened);

    // Read after the gates, so a message they stop costs no reading of the rule settings.
    context.settings = readRuleSettings(settings);
    // Needs the keyword list from the line above, and must precede the rules, which read the
    // findings instead of searching the text again.
    context.findings = findInText(context.text, context.settings.keywordList);

    CheckFontSize(context);
    if (context.settings.floodSet)
        writeLog("anti flood selected, but not implemented yet - skipping \n");
    CheckLinks(context);
    CheckKeywords(context);
    // Reached even when an earlier rule has already sanctioned the sender, since the rules return
    // nothing to test.
    CheckNickLinks(context);
}
