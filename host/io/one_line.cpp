#include "host/io/one_line.h"

namespace {

// Characters that show nothing of their own but change how the text around them reads:
// bidirectional controls that reorder a line (U+202E turns "gpj.exe" around), zero-width
// and other format characters, and the separators that break a line where none should be.
// Also the noncharacters (U+FFFF, U+FDD0 and the like), which stand for no character at all.
bool isInvisible(uint code)
{
    if ((code & 0xfffe) == 0xfffe || (code >= 0xfdd0 && code <= 0xfdef))
        return true;
    const QChar::Category category = QChar::category(code);
    return category == QChar::Other_Format || category == QChar::Separator_Line ||
           category == QChar::Separator_Paragraph;
}

bool needsEscape(ushort code)
{
    return code < 0x20 || code == '\\' || (code >= 0x7f && code < 0xa0) ||
           (code >= 0xa0 && ((code >= 0xd800 && code <= 0xdfff) || isInvisible(code)));
}

} // namespace

QString shownOnOneLine(const QString &text)
{
    const int size = text.size();
    // Most texts need no escape: they are handed back as they are, shared.
    int index = 0;
    while (index < size && !needsEscape(text.at(index).unicode()))
        ++index;
    if (index == size)
        return text;
    QString shown;
    shown.reserve(size + 8);
    shown.append(text.constData(), index);
    for (; index < size; ++index) {
        const QChar c = text.at(index);
        const ushort code = c.unicode();
        if (c.isHighSurrogate() && index + 1 < size && text.at(index + 1).isLowSurrogate()) {
            const uint point = QChar::surrogateToUcs4(c, text.at(index + 1));
            if (isInvisible(point))
                shown += QStringLiteral("\\U%1").arg(point, 8, 16, QLatin1Char('0'));
            else
                shown.append(text.constData() + index, 2);
            ++index;
        } else if (c.isSurrogate() || isInvisible(code)) {
            shown += QStringLiteral("\\u%1").arg(code, 4, 16, QLatin1Char('0'));
        } else if (c == QLatin1Char('\\')) {
            shown += QLatin1String("\\\\");
        } else if (c == QLatin1Char('\n')) {
            shown += QLatin1String("\\n");
        } else if (c == QLatin1Char('\r')) {
            shown += QLatin1String("\\r");
        } else if (c == QLatin1Char('\t')) {
            shown += QLatin1String("\\t");
        } else if (code < 0x20 || (code >= 0x7f && code < 0xa0)) {
            shown += QStringLiteral("\\x%1").arg(code, 2, 16, QLatin1Char('0'));
        } else {
            shown += c;
        }
    }
    return shown;
}
