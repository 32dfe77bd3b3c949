/*
 * Keeps a text in two forms of equal length, the original and a folded copy. Folding maps one code
 * unit to one code unit, so a position means the same in both and a part is cut from them with the
 * same numbers. The needle's content then decides which form is searched.
 */
#include "guard/folded_text.h"

namespace {

QChar foldUnit(QChar c)
{
    const ushort code = c.unicode();
    if (code < 0x80)
        return code >= 'A' && code <= 'Z' ? QChar(ushort(code + ('a' - 'A'))) : c;
    return c.isSurrogate() ? c : c.toCaseFolded();
}

// Each code unit folded as QString's case-blind comparison folds it, surrogates kept:
// position for position the same length as `text`.
QString foldCodeUnits(const QString &text)
{
    // The buffer starts uninitialised, so the loop has to write each of its text.size() units.
    QString folded(text.size(), Qt::Uninitialized);
    QChar *out = folded.data();
    for (const QChar c : text)
        *out++ = foldUnit(c);
    return folded;
}

bool holdsSurrogate(QStringView text)
{
    for (const QChar c : text) {
        if (c.isSurrogate())
            return true;
    }
    return false;
}

} // namespace

FoldedText::FoldedText(const QString &text)
    : m_text(text)
    , m_folded(foldCodeUnits(text))
{}

FoldedText::Part FoldedText::part(int position, int length) const
{
    return Part(QStringView(m_text).mid(position, length),
                QStringView(m_folded).mid(position, length));
}

bool FoldedText::contains(Part needle) const
{
    // Testing the needle alone is enough: without surrogates it cannot match any in the text.
    if (holdsSurrogate(needle.m_text))
        return m_text.contains(needle.m_text, Qt::CaseInsensitive);
    return m_folded.contains(needle.m_folded);
}
