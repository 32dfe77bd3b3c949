// Escaped lone surrogates ("\ud800") in a JSON text, for the readers that must keep them:
// the strict parser refuses them, so they are first turned into characters it accepts
// and turned back once the strings are read. The stand-in is U+FFFF (a noncharacter)
// with the surrogate's four hex digits after it; a U+FFFF of the text's own is doubled.
#pragma once

#include <QByteArray>
#include <QString>

// Whether `json` may hold an escaped lone surrogate: the cheap test before the rewrite.
bool mayHoldLoneSurrogates(const QByteArray &json);

// `json` with every escaped lone surrogate and every U+FFFF inside a string written as
// its stand-in; false, `json` unchanged, when it holds none of them.
bool encodeLoneSurrogates(QByteArray &json);

// Turns the stand-ins in a string read from an encoded text back into what they stand for.
void decodeLoneSurrogates(QString &text);
