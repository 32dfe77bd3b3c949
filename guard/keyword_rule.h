// The keyword rule: every word of the "list_keywords" setting that the message text
// holds, in any letter case, is one offence; the search goes on after a word found, so
// one message may be warned and kicked by turns.
#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>

struct MessageContext;

// The words of `text` in order, duplicates kept. White space is code points 9 to 13 and
// the Unicode space, line and paragraph separators; everything else, punctuation
// included, belongs to a word.
QStringList SplitKeywords(const QString &text);
// Calls `visit` with each word of `text` in place, as SplitKeywords splits it.
void forEachKeyword(const QString &text, const std::function<void(QStringView)> &visit);

void CheckKeywords(const MessageContext &context);
