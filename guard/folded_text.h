// A text folded once for case-blind searches, so that every keyword and link marker is
// looked for with a plain search instead of folding the whole text again for each one.
//
// QString's case-blind search folds each code unit as QChar::toCaseFolded() does (a
// surrogate together with its partner). Folding the text and a needle without
// surrogates that way, then searching case-sensitively, gives the same answer. A needle
// that holds a surrogate is left to QString: how it folds a surrogate depends on where
// the compared window starts.
#pragma once

#include <QString>
#include <QStringView>

class FoldedText {
public:
    // A stretch of a folded text, in both its forms: what a needle is searched as. Only a
    // FoldedText hands one out, so the two forms always belong together. It points into
    // that text and is valid as long as the text lives.
    class Part {
    public:
        QStringView text() const { return m_text; }

    private:
        friend class FoldedText;
        Part(QStringView text, QStringView folded)
            : m_text(text)
            , m_folded(folded)
        {}

        QStringView m_text;
        QStringView m_folded;
    };

    FoldedText() = default;
    explicit FoldedText(const QString &text);

    const QString &text() const { return m_text; }
    // The code units [position, position + length) of the text.
    Part part(int position, int length) const;
    Part whole() const { return part(0, m_text.size()); }

    // The same as text().contains(needle.text(), Qt::CaseInsensitive).
    bool contains(Part needle) const;
    bool contains(const FoldedText &needle) const { return contains(needle.whole()); }

private:
    QString m_text;
    QString m_folded;
};
