/*
 * Carries lone surrogates through a strict parser by rewriting the raw JSON bytes before parsing
 * and restoring the strings read afterwards. The order is test, encode, parse, then decode each
 * string. A text that was not encoded must not be decoded either, or two adjacent U+FFFF of its
 * own would shrink to one.
 */
#include "host/io/lone_surrogates.h"

#include <cstring>

namespace {

constexpr ushort standIn = 0xffff;
const char standInUtf8[] = "\xef\xbf\xbf";

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The code unit of the escape "\uXXXX" at `at`, or -1 when none stands there.
int escapedUnit(const QByteArray &json, int at)
{
    // Too few bytes left also gives -1, which lets the caller look for a second escape past the
    // end of the text.
    if (at + 6 > json.size() || json.at(at) != '\\' || json.at(at + 1) != 'u')
        return -1;
    int unit = 0;
    for (int index = at + 2; index < at + 6; ++index) {
        const int digit = hexValue(json.at(index));
        if (digit < 0)
            return -1;
        unit = unit * 16 + digit;
    }
    return unit;
}

bool isHigh(int unit) { return unit >= 0xd800 && unit <= 0xdbff; }
bool isLow(int unit) { return unit >= 0xdc00 && unit <= 0xdfff; }

} // namespace

bool mayHoldLoneSurrogates(const QByteArray &json)
{
    for (int at = json.indexOf("\\u"); at >= 0; at = json.indexOf("\\u", at + 2)) {
        const char first = at + 2 < json.size() ? json.at(at + 2) : '\0';
        if (first == 'd' || first == 'D')
            return true;
    }
    return false;
}

bool encodeLoneSurrogates(QByteArray &json)
{
    QByteArray encoded;
    encoded.reserve(json.size() + 16);
    bool changed = false;
    for (int at = 0; at < json.size();) {
        if (json.at(at) != '\\') {
            if (at + 3 <= json.size() && std::memcmp(json.constData() + at, standInUtf8, 3) == 0) {
                encoded.append(standInUtf8).append(standInUtf8);
                changed = true;
                at += 3;
            } else {
                encoded.append(json.at(at++));
            }
            continue;
        }
        const int unit = escapedUnit(json, at);
        if (unit < 0) {
            // Another escape, copied whole so that its second character is not read as one.
            encoded.append(json.mid(at, 2));
            at += 2;
            continue;
        }
        // Both halves are copied at once; taken singly, the low half would look lone on the next
        // round.
        if (isHigh(unit) && isLow(escapedUnit(json, at + 6))) {
            encoded.append(json.mid(at, 12));
            at += 12;
            continue;
        }
        if (unit == standIn) {
            encoded.append(standInUtf8).append(standInUtf8);
        } else if (isHigh(unit) || isLow(unit)) {
            encoded.append(standInUtf8).append(json.mid(at + 2, 4).toLower());
        } else {
            encoded.append(json.mid(at, 6));
            at += 6;
            continue;
        }
        changed = true;
        at += 6;
    }
    if (changed)
        json = encoded;
    return changed;
}

void decodeLoneSurrogates(QString &text)
{
    int at = text.indexOf(QChar(standIn));
    if (at < 0)
        return;
    QString decoded = text.left(at);
    while (at < text.size()) {
        const QChar c = text.at(at);
        if (c.unicode() != standIn) {
            decoded.append(c);
            ++at;
            continue;
        }
        // Tested before the hex digits: U+FFFF, U+FFFF, "d800" is the text's own U+FFFF followed
        // by four plain characters, not a surrogate.
        if (at + 1 < text.size() && text.at(at + 1).unicode() == standIn) {
            decoded.append(c);
            at += 2;
            continue;
        }
        bool ok = false;
        const ushort unit = text.mid(at + 1, 4).toUShort(&ok, 16);
        decoded.append(ok ? QChar(unit) : c);
        at += ok ? 5 : 1;
    }
    text = decoded;
}
