// A text folded once for case-blind searches, so that every keyword and link marker is
// looked for with a plain search instead of folding the whole text again for each one.
//
// QString's case-blind search folds each code unit as QChar::toCaseFolded() does (a
// surrogate together with its partner). Folding the text and a needle without
// surrogates that way, then searching case-sensitively, gives the same answer. A needle
// that holds a surrogate is left to QString: how it folds a surrogate depends on where
// the compared window starts.
#pragma once

#include <QLatin1String>
#include <QString>
#include <QStringView>

class FoldedText {
public:
    FoldedText() = default;
    explicit FoldedText(const QString &text);

    // Each the same as text.contains(needle, Qt::CaseInsensitive). `foldedNeedle` is
    // foldCodeUnits(needle), for a caller that folded a whole list of needles at once.
    bool contains(QStringView needle, QStringView foldedNeedle) const;
    bool contains(QLatin1String needle) const;

private:
    QString m_text;
    QString m_folded;
};

// `text` with each code unit folded as QString's case-blind comparison folds it, and
// surrogates kept: position for position the same length as `text`.
QString foldCodeUnits(QStringView text);
