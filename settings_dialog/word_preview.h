// A line under a text field that shows the pieces the plug-in will make of its text (the
// words of the keyword list, the names of the guarded rooms), so that a missing word or
// a misspelt room name shows at once.
#pragma once

#include <QLabel>
#include <QStringList>

class WordPreview : public QLabel {
    Q_OBJECT
public:
    // `caption` opens the line ("%n" is the number of pieces); `noneText` stands alone
    // when there are none.
    WordPreview(const QString &caption, const QString &noneText, QWidget *parent = nullptr);

    void setWords(const QStringList &words);
    QStringList words() const { return m_words; }

private:
    QString m_caption;
    QString m_noneText;
    QStringList m_words;
};
