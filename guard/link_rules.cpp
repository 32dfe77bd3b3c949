/*
 * Decides whether a text holds a link marker and sanctions links in messages and nicks. The
 * message rule relies on a result stored in the context beforehand, while the nick rule runs the
 * search itself. Both act only when their own switch is set.
 */
#include "guard/link_rules.h"

#include "guard/case_blind_matcher.h"
#include "guard/message_context.h"
#include "guard/notices.h"
#include "guard/sanctions.h"

#include "services/diagnostic_log.h"

#include <iterator>
#include <vector>

const QLatin1String LinkMarkers[4] = {
    QLatin1String("www."),
    QLatin1String("http://"),
    QLatin1String("https://"),
    QLatin1String("ftp://"),
};

// The matcher is built on the first call and shared by later ones. Its find() is not reentrant, so
// calls to this function must not overlap.
bool ContainsLink(const QString &text)
{
    // One pass for the four markers; the answer is that of text.contains(marker,
    // Qt::CaseInsensitive) for each.
    static const CaseBlindMatcher linkMatcher = [] {
        // These strings own the characters that the views below point to, so they must live until
        // the constructor returns.
        const QString markers[] = {LinkMarkers[0], LinkMarkers[1], LinkMarkers[2], LinkMarkers[3]};
        // Stops the build if a marker is added to LinkMarkers but not to the list above.
        static_assert(std::size(markers) == std::size(LinkMarkers));
        return CaseBlindMatcher(std::vector<QStringView>(std::begin(markers), std::end(markers)));
    }();
    return !linkMatcher.find(text).empty();
}

void CheckLinks(const MessageContext &context)
{
    const RuleSettings &settings = context.settings;
    if (!settings.banLinks)
        return;
    writeLog("checking links active \n");
    writeLog(
        settings.warnFirst
            ? "warning for links acrive \n"
            : "Warning for links in msg option is not active - users will be kicked instead \n");
    if (!context.findings.link)
        return;
    writeLog(settings.warnFirst ? "msg containg prohibited values \n"
                                : "user msg contains prohibited values - kicking user \n");
    WarnOrKick(context, NoticeRule::Links,
               "User is in warned database - kicking for links in msg \n",
               "User is not in warned database - warning him for links in msg \n");
}

void CheckNickLinks(const MessageContext &context)
{
    const RuleSettings &settings = context.settings;
    if (!settings.banNickLinks)
        return;
    writeLog("Banning / kicking for links in nick option selected \n");
    // The findings cover only the message text, so the nick is searched here.
    if (!ContainsLink(context.nick))
        return;
    writeLog("Nick contains link(s) !\n");
    // The warnFirst setting is not consulted on this path.
    KickFor(context, NoticeRule::NickLinks);
}
