// The font-size rule: a message whose first format run is smaller than "font_size_min"
// or larger than "font_size_max" is an offence. The server's own system messages,
// recognised by systemMarker, are never judged.
#pragma once

#include <QString>

struct MessageContext;

// "/<chat domain>/regulamin-czat.html": the link to the chat's rules page that every
// system message of the server carries.
const QString &systemMarker();

void CheckFontSize(const MessageContext &context);
