#include "settings_dialog/word_preview.h"

namespace {

// A long list is counted whole but shown in part: the line is built on every key press.
constexpr int maxWordsShown = 200;

// Characters that print as nothing (controls, format marks) are shown by their code, so
// that a word that holds one does not look like the word without it.
QString visible(const QString &word)
{
    QString shown;
    for (const QChar c : word) {
        if (c.isPrint() && c.category() != QChar::Other_Format)
            shown += QString(c).toHtmlEscaped();
        else
            shown +=
                QStringLiteral("<i>U+%1</i>").arg(c.unicode(), 4, 16, QLatin1Char('0')).toUpper();
    }
    return shown;
}

} // namespace

WordPreview::WordPreview(const QString &caption, const QString &noneText, QWidget *parent)
    : QLabel(parent)
    , m_caption(caption)
    , m_noneText(noneText)
{
    setTextFormat(Qt::RichText);
    setWordWrap(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse);
    setWords(QStringList());
}

void WordPreview::setWords(const QStringList &words)
{
    m_words = words;
    if (words.isEmpty()) {
        setText(QStringLiteral("<i>") + m_noneText.toHtmlEscaped() + QStringLiteral("</i>"));
        return;
    }
    QString html = QString(m_caption)
                       .replace(QStringLiteral("%n"), QString::number(words.size()))
                       .toHtmlEscaped();
    const int shown = qMin(words.size(), maxWordsShown);
    for (int index = 0; index < shown; ++index) {
        html += QStringLiteral(" <span style=\"background-color:#dfe7f1\">&nbsp;") +
                visible(words.at(index)) + QStringLiteral("&nbsp;</span>");
    }
    if (shown < words.size())
        html += QStringLiteral(" and %1 more").arg(words.size() - shown);
    setText(html);
}
