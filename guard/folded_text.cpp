#include "guard/folded_text.h"

namespace {

QChar foldUnit(QChar c)
{
    const ushort code = c.unicode();
    if (code < 0x80)
        return code >= 'A' && code <= 'Z' ? QChar(ushort(code + ('a' - 'A'))) : c;
    return c.isSurrogate() ? c : c.toCaseFolded();
}

bool holdsSurrogate(QStringView text)
{
    for (const QChar c : text) {
        if (c.isSurrogate())
            return true;
    }
    return false;
}

bool isFolded(QLatin1String text)
{
    for (const char c : text) {
        const uchar code = uchar(c);
        if ((code >= 'A' && code <= 'Z') || code >= 0x80)
            return false;
    }
    return true;
}

} // namespace

QString foldCodeUnits(QStringView text)
{
    QString folded(int(text.size()), Qt::Uninitialized);
    QChar *out = folded.data();
    for (const QChar c : text)
        *out++ = foldUnit(c);
    return folded;
}

FoldedText::FoldedText(const QString &text)
    : m_text(text)
    , m_folded(foldCodeUnits(text))
{}

bool FoldedText::contains(QStringView needle, QStringView foldedNeedle) const
{
    if (holdsSurrogate(needle))
        return m_text.contains(needle, Qt::CaseInsensitive);
    return m_folded.contains(foldedNeedle);
}

bool FoldedText::contains(QLatin1String needle) const
{
    if (isFolded(needle))
        return m_folded.contains(needle);
    return m_folded.contains(foldCodeUnits(QString(needle)));
}
