// Text from the plug-in or from a room shown on one line of text output: every call line,
// event heading and log line goes through this, so that a line feed or a control
// character in a message can neither break the line nor pass for something else.
#pragma once

#include <QString>

// Backslashes and control characters (C0, DEL and C1) as escapes ("\\", "\n", "\x85"); a
// lone surrogate, which UTF-8 cannot carry, and the invisible characters that change how
// a line reads (bidirectional controls, zero-width and other format characters, line
// and paragraph separators) and the noncharacters (U+FFFF) as "\udc00", "\u202e" or
// "\U000e0041". Every character can be told from its escape. Everything else is kept as
// it is.
QString shownOnOneLine(const QString &text);
