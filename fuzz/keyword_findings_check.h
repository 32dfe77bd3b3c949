// What the plug-in's one pass over a message must agree with: for every word of the
// keyword list, QString's case-blind contains.
#pragma once

#include <QString>
#include <QStringList>

// Aborts unless findInText(text, list) names exactly the words of `list` (split into
// `words` by SplitKeywords) that `text`
// holds, in any letter case, and finds the link markers and the system marker as
// QString does. Every word is searched when the list is short; of a long one, the
// words named, those at `alsoSearched` (say, the words `text` was made from) and a
// sample.
void checkKeywordFindings(const QString &text, const QString &list, const QStringList &words,
                          const QList<int> &alsoSearched = {});
