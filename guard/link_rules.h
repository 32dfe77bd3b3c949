// The link rules: a link in the message text (warned, then kicked) and a link in the
// sender's nick (always kicked at once). A link is any of LinkMarkers as a plain
// substring, in any letter case.
#pragma once

#include <QLatin1String>
#include <QString>

struct MessageContext;

// Searched in this order.
extern const QLatin1String LinkMarkers[4];

bool ContainsLink(const QString &text);

void CheckLinks(const MessageContext &context);
void CheckNickLinks(const MessageContext &context);
