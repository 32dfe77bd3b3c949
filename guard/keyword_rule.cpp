/*
 * Turns the keywords already found in a message into sanctions, one WarnOrKick call for each. It
 * does no searching, so the findings must be made from the same settings before it runs.
 */
#include "guard/keyword_rule.h"

#include "guard/message_context.h"
#include "guard/sanctions.h"

#include "services/diagnostic_log.h"

void CheckKeywords(const MessageContext &context)
{
    const RuleSettings &settings = context.settings;
    if (!settings.banKeywords)
        return;
    writeLog("checking for keywords is active \n");
    // Affects the log only; the loop below depends on the findings, not on this test.
    if (!settings.keywordList.isEmpty())
        writeLog("keywords list is not empty - preparing for check \n");
    writeLog(settings.warnFirst ? "warning option is active for prohibited keyfords in msg \n"
                                : "warning for prohibited keywords in msg is not active \n");
    // Each word found, in list order, is one offence: a word listed twice, twice.
    for (size_t found = 0; found < context.findings.keywords.size(); ++found) {
        writeLog(settings.warnFirst ? "found prohibited keyword in msg \n"
                                    : "User msg contains prohibited keyword - kicking user \n");
        // The call does not say which word was found: three findings give three calls with the
        // same arguments.
        WarnOrKick(context, NoticeRule::Keywords,
                   "User is in warned database - kicking him for prohibited keyword(s) in msg \n",
                   "User is not in warned database - warning him for prohibited keyword(s) in "
                   "msg \n");
    }
}
