/*
 * Builds JSON text by appending to a caller's byte array, so members come out in the order of the
 * calls. Both member writers and quoted() produce strings through appendJsonString, which cuts the
 * UTF-16 text into runs at each lone surrogate, converts the runs to UTF-8 and escapes them byte
 * by byte.
 */
#include "host/io/json_text.h"

namespace {

const char hex[] = "0123456789abcdef";

void appendUnicodeEscape(QByteArray &out, ushort unit)
{
    out.append("\\u");
    for (int shift = 12; shift >= 0; shift -= 4)
        out.append(hex[(unit >> shift) & 0xf]);
}

// Appends UTF-8 text with what JSON must escape escaped.
void appendEscaped(QByteArray &out, const QByteArray &utf8)
{
    for (const char c : utf8) {
        // Where char is signed, bytes from 0x80 up are negative and would pass the test below
        // 0x20; unsigned, they are copied as they stand.
        const unsigned char byte = static_cast<unsigned char>(c);
        switch (c) {
        case '"':
            out.append("\\\"");
            break;
        case '\\':
            out.append("\\\\");
            break;
        case '\n':
            out.append("\\n");
            break;
        case '\r':
            out.append("\\r");
            break;
        case '\t':
            out.append("\\t");
            break;
        default:
            if (byte < 0x20)
                appendUnicodeEscape(out, byte);
            else
                out.append(c);
        }
    }
}

} // namespace

void appendJsonString(QByteArray &out, const QString &text)
{
    out.reserve(out.size() + text.size() + 2);
    out.append('"');
    // UTF-8 has no form for a lone surrogate (the conversion would make it "?"), so it
    // goes out as an escape of its own.
    int begin = 0;
    const int size = text.size();
    for (int index = 0; index < size; ++index) {
        const ushort unit = text.at(index).unicode();
        if (!QChar::isSurrogate(unit))
            continue;
        // A proper pair stays in the run, since toUtf8 encodes it whole; stepping over the low
        // half keeps it from being taken for a lone one.
        if (QChar::isHighSurrogate(unit) && index + 1 < size &&
            QChar::isLowSurrogate(text.at(index + 1).unicode())) {
            ++index;
            continue;
        }
        appendEscaped(out, text.midRef(begin, index - begin).toUtf8());
        appendUnicodeEscape(out, unit);
        begin = index + 1;
    }
    appendEscaped(out, begin == 0 ? text.toUtf8() : text.midRef(begin).toUtf8());
    out.append('"');
}

void appendJsonMember(QByteArray &out, const char *name, const QString &value)
{
    // The comma is unconditional, so an earlier member must already stand in `out`; the name is
    // written unescaped and must need no escaping.
    out.append(",\"");
    out.append(name);
    out.append("\":");
    appendJsonString(out, value);
}

void appendJsonMember(QByteArray &out, const char *name, int value)
{
    out.append(",\"");
    out.append(name);
    out.append("\":");
    out.append(QByteArray::number(value));
}

QString quoted(const QString &text)
{
    QByteArray quoted;
    appendJsonString(quoted, text);
    return QString::fromUtf8(quoted);
}
