// What the rules look for in a message text, found in one pass over it: the server's
// system marker, the link markers and every word of the keyword list.
//
// The words of one keyword-list text are compiled into a matcher once and kept while
// the settings hold that text: an unchanged setting hands out the same shared string,
// which is recognised without comparing it; an equal text in a new string costs one
// comparison; any other text is compiled afresh before the message is judged by it.
#pragma once

#include <QString>

#include <vector>

struct TextFindings {
    bool systemMarker = false;
    bool link = false;
    // The positions in SplitKeywords(keyword list) of the words the text holds, in any
    // letter case, ascending; a word listed twice is found at both positions.
    std::vector<int> keywords;
};

// Each answer the same as text.contains(needle, Qt::CaseInsensitive) for that needle.
TextFindings findInText(const QString &text, const QString &keywordList);
