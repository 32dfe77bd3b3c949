#include "guard/keyword_rule.h"

#include "guard/message_context.h"
#include "guard/sanctions.h"

#include "services/diagnostic_log.h"

namespace {

// Not QChar::isSpace, which also counts U+0085 (next line).
bool isKeywordSpace(QChar c)
{
    const ushort code = c.unicode();
    // The only white space below U+0080: the five controls and the blank.
    if (code < 0x80)
        return (code >= 9 && code <= 13) || code == ' ';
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

void CheckKeywords(const MessageContext &context)
{
    const RuleSettings &settings = context.settings;
    if (!settings.banKeywords)
        return;
    writeLog("checking for keywords is active \n");
    if (!settings.keywordList.isEmpty())
        writeLog("keywords list is not empty - preparing for check \n");
    writeLog(settings.warnFirst ? "warning option is active for prohibited keyfords in msg \n"
                                : "warning for prohibited keywords in msg is not active \n");
    // Each word found, in list order, is one offence: a word listed twice, twice.
    for (size_t found = 0; found < context.findings.keywords.size(); ++found) {
        writeLog(settings.warnFirst ? "found prohibited keyword in msg \n"
                                    : "User msg contains prohibited keyword - kicking user \n");
        WarnOrKick(context, NoticeRule::Keywords,
                   "User is in warned database - kicking him for prohibited keyword(s) in msg \n",
                   "User is not in warned database - warning him for prohibited keyword(s) in "
                   "msg \n");
    }
}
