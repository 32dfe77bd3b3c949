/*
 * One forward scan finds the words and hands each out as a view into the text; the list form runs
 * the same scan and copies every view into a string of its own.
 */
#include "list_text/keyword_words.h"

namespace {

// Not QChar::isSpace, which also counts U+0085 (next line).
bool isKeywordSpace(QChar c)
{
    const ushort code = c.unicode();
    // The only white space below U+0080: the five controls and the blank.
    if (code < 0x80)
        return (code >= 9 && code <= 13) || code == ' ';
    // U+00A0 has the category Separator_Space, so a no-break space splits words too.
    switch (c.category()) {
    case QChar::Separator_Space:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    default:
        return false;
    }
}

} // namespace

void forEachKeyword(const QString &text, const std::function<void(QStringView)> &visit)
{
    const int size = text.size();
    int begin = 0;
    while (begin < size) {
        while (begin < size && isKeywordSpace(text.at(begin)))
            ++begin;
        int end = begin;
        while (end < size && !isKeywordSpace(text.at(end)))
            ++end;
        // For " ab " the last pass has begin and end both at 4, so trailing white space yields no
        // empty word.
        if (end > begin)
            visit(QStringView(text).mid(begin, end - begin));
        begin = end;
    }
}

QStringList SplitKeywords(const QString &text)
{
    QStringList words;
    forEachKeyword(text, [&words](QStringView word) { words.append(word.toString()); });
    return words;
}
