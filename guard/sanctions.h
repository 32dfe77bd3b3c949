// The two sanctions, a warning written into the room and a kick/ban stanza sent to the
// chat server, and the warn-then-kick flow the rules share.
#pragma once

#include "guard/rule_settings.h"

#include <QString>

struct MessageContext;

// Writes `text` into the message's room in the plug-in's own format.
void SendWarning(const MessageContext &context, const QString &text);

// Kicks the sender from the room with `reason` and the ban time set now. The stanza is
// logged; one that is not well-formed XML is logged as refused and not sent.
void SendKick(const MessageContext &context, const QString &reason);
// A rule's notice of a settings text (see ruleNotice) as a kick reason.
struct NoticeReason {
    QString settingText;
};
// The same kick with the notice as its reason, written into the stanza without the
// notice being made first.
void SendKick(const MessageContext &context, const NoticeReason &reason);

// The kick/ban stanza for `room` and `nick`; every value is escaped for an XML attribute.
QString kickStanza(const QString &room, const QString &nick, const QString &reason,
                   const QString &banSeconds);

// A notice of a rule: the notice prefix for the sender, then the rule's settings text.
QString ruleNotice(const MessageContext &context, const QString &settingText);
// Kicks the sender with the rule's kick reason.
void KickFor(const MessageContext &context, NoticeRule rule);
// The sanction for an offence against one rule. With warnings on, a nick not in the
// warned-nick register is warned and recorded, a recorded one is kicked and forgotten;
// with warnings off it is kicked at once. The notices carry the rule's settings texts;
// the two lines are the rule's own for a recorded and an unrecorded nick.
void WarnOrKick(const MessageContext &context, NoticeRule rule, const char *warnedLine,
                const char *notWarnedLine);
