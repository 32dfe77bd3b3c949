// The keyword list as the keyword rule reads it: its words, split at white space only.
// Pure functions of the text, shared by the plug-in and vesk-settings, which shows the
// words under the list as the rule will look for them.
#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>

// The setting that holds the keyword list.
inline constexpr char keywordListKey[] = "list_keywords";

// The words of `text` in order, duplicates kept. White space is code points 9 to 13 and
// the Unicode space, line and paragraph separators; everything else, punctuation
// included, belongs to a word.
QStringList SplitKeywords(const QString &text);
// Calls `visit` with each word of `text` in place, as SplitKeywords splits it.
void forEachKeyword(const QString &text, const std::function<void(QStringView)> &visit);
