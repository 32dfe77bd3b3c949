// Format runs and XHTML-IM bodies: the font sizes of a received message's spans as the
// plug-in's format runs, and the runs of a message the plug-in writes as an XHTML-IM body.
#pragma once

#include "vesk_data.h"

#include <QList>
#include <QString>

// One run over the whole text with `size`, Arial, black, no flags: what a message
// without font sizes of its own carries.
QList<VeskTextFormat> plainRuns(int size);

// What a reader of an XHTML-IM body sees: its text (a <br/> as a line feed) and one run
// for every stretch of it with one font size in force, in text order, gaps without a
// size of their own at `defaultSize`. `valid` is false when the XHTML does not parse.
struct XhtmlText {
    bool valid = false;
    QString text;
    QList<VeskTextFormat> runs;
};

// `xhtml`: the content of the message's <body/> element. Sizes are read from CSS
// `font-size` in pt, px, em, % and the keywords, in points (see cssFontSize); the
// innermost size that applies wins.
XhtmlText readXhtml(const QString &xhtml, int defaultSize);

// A size in points that lies outside every font-size window the settings allow: what a
// size that no font can have (zero, negative, absurdly large, NaN) is read as.
constexpr int outOfWindowSize = 1000000;

// The content of an XHTML-IM <body/> element that shows `text` with `runs`: each run
// with a length a span over its stretch; a run of length 0 (or a single run) covers
// the whole text.
QString xhtmlBody(const QString &text, const QList<VeskTextFormat> &runs);
