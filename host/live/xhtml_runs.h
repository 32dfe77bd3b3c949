// Format runs and XHTML-IM bodies: the font sizes of a received message's spans as the
// plug-in's format runs, and the runs of a message the plug-in writes as an XHTML-IM body.
#pragma once

#include "vesk_data.h"

#include <QList>
#include <QString>

// One run over the whole text with `size`, Arial, black, no flags: what a message
// without font sizes of its own carries.
QList<VeskTextFormat> plainRuns(int size);

// The runs of an XHTML-IM body (the content of its <body/> element): every stretch of
// text whose innermost element with a CSS font-size is the same becomes one run of
// that size in points, at its offset in the text. Empty when no text has a size that
// can be read (pt, px, or a bare number) or the XHTML does not parse.
QList<VeskTextFormat> xhtmlRuns(const QString &xhtml);

// The content of an XHTML-IM <body/> element that shows `text` with `runs`: each run
// with a length a span over its stretch; a run of length 0 (or a single run) covers
// the whole text.
QString xhtmlBody(const QString &text, const QList<VeskTextFormat> &runs);
