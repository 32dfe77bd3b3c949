// The two sanctions, a warning written into the room and a kick/ban stanza sent to the
// chat server, and the warn-then-kick flow the rules share.
#pragma once

#include <QString>

struct MessageContext;

// Writes `text` into the message's room in the plug-in's own format.
void SendWarning(const MessageContext &context, const QString &text);

// Kicks the sender from the room with `reason` and the snapshot's ban time. The stanza
// is logged; one that is not well-formed XML is logged as refused and not sent.
void SendKick(const MessageContext &context, const QString &reason);

// The kick/ban stanza for `room` and `nick`; every value is escaped for an XML attribute.
QString kickStanza(const QString &room, const QString &nick, const QString &reason,
                   const QString &banSeconds);

// The sanction for an offence against one rule. With warnings on, a nick not in the
// warned-nick register is warned and recorded, a recorded one is kicked and forgotten;
// with warnings off it is kicked at once. The texts are the rule's settings texts, sent
// behind the notice prefix; the two lines are the rule's own for a recorded and an
// unrecorded nick.
void WarnOrKick(const MessageContext &context, const QString &warningText, const QString &kickText,
                const char *warnedLine, const char *notWarnedLine);
