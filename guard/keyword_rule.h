// The keyword rule: every word of the "list_keywords" setting (as SplitKeywords splits
// it) that the message text holds, in any letter case, is one offence; the search goes
// on after a word found, so one message may be warned and kicked by turns.
#pragma once

#include "list_text/keyword_words.h"

struct MessageContext;

void CheckKeywords(const MessageContext &context);
