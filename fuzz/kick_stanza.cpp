/*
 * Reads a kick stanza strictly, as one fixed nesting of p, x and i, and separately tells whether a
 * text can stand in XML at all. The reader only moves forward, so readKickStanza takes each
 * element's attributes before asking for the next token. The first mismatch stops it with a
 * message in *error, and fields already read stay in *stanza.
 */
#include "fuzz/kick_stanza.h"

#include <QXmlStreamReader>

namespace {

// Only the document's start token is passed over; text or another element ahead of the wanted one
// is refused.
bool expectStart(QXmlStreamReader &reader, const char *name, QString *error)
{
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::StartDocument)
            continue;
        if (token == QXmlStreamReader::StartElement && reader.name() == QLatin1String(name))
            return true;
        break;
    }
    *error = QStringLiteral("expected <%1>: %2 %3")
                 .arg(QLatin1String(name), reader.tokenString(), reader.errorString());
    return false;
}

// Takes exactly one token, so text or a child inside the element is refused, while an
// empty-element tag passes because its end is reported separately.
bool expectEnd(QXmlStreamReader &reader, const char *name, QString *error)
{
    const QXmlStreamReader::TokenType token = reader.readNext();
    if (token == QXmlStreamReader::EndElement && reader.name() == QLatin1String(name))
        return true;
    *error = QStringLiteral("expected </%1>: %2 %3")
                 .arg(QLatin1String(name), reader.tokenString(), reader.errorString());
    return false;
}

} // namespace

bool readKickStanza(const QString &xml, KickStanza *stanza, QString *error)
{
    QXmlStreamReader reader(xml);
    if (!expectStart(reader, "p", error))
        return false;
    const QXmlStreamAttributes pAttributes = reader.attributes();
    if (pAttributes.size() != 1 || pAttributes.at(0).qualifiedName() != QLatin1String("to")) {
        *error = QStringLiteral("<p> must carry exactly the attribute to");
        return false;
    }
    stanza->room = pAttributes.at(0).value().toString();
    if (!expectStart(reader, "x", error))
        return false;
    // The reader keeps namespace declarations apart from attributes, so an xmlns here is accepted.
    if (!reader.attributes().isEmpty()) {
        *error = QStringLiteral("<x> carries attributes");
        return false;
    }
    if (!expectStart(reader, "i", error))
        return false;
    const QXmlStreamAttributes iAttributes = reader.attributes();
    static const char *const order[] = {"rs", "ex", "i", "a"};
    if (iAttributes.size() != 4) {
        *error = QStringLiteral("<i> must carry rs, ex, i and a");
        return false;
    }
    for (int n = 0; n < 4; ++n) {
        if (iAttributes.at(n).qualifiedName() != QLatin1String(order[n])) {
            *error = QStringLiteral("<i> attributes out of order at %1").arg(n);
            return false;
        }
    }
    stanza->reason = iAttributes.at(0).value().toString();
    stanza->seconds = iAttributes.at(1).value().toString();
    stanza->nick = iAttributes.at(2).value().toString();
    stanza->action = iAttributes.at(3).value().toString();
    if (!expectEnd(reader, "i", error) || !expectEnd(reader, "x", error) ||
        !expectEnd(reader, "p", error))
        return false;
    // An Invalid token is let through so that the check below reports the reader's own error text.
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token != QXmlStreamReader::EndDocument && token != QXmlStreamReader::Invalid) {
            *error = QStringLiteral("content after </p>: %1").arg(reader.tokenString());
            return false;
        }
    }
    if (reader.hasError()) {
        *error = reader.errorString();
        return false;
    }
    return true;
}

bool isXmlText(const QString &text)
{
    for (int n = 0; n < text.size(); ++n) {
        const ushort unit = text.at(n).unicode();
        // A valid pair is one character, so both units are passed: D83D DE00 moves n by two. A
        // high surrogate that ends the text is refused.
        if (QChar::isHighSurrogate(unit)) {
            if (n + 1 >= text.size() || !QChar::isLowSurrogate(text.at(n + 1).unicode()))
                return false;
            ++n;
            continue;
        }
        // A low surrogate that gets here has no high one before it.
        if (QChar::isLowSurrogate(unit) || unit == 0xFFFE || unit == 0xFFFF)
            return false;
        // Tab, line feed and carriage return are the only characters below 0x20 that XML 1.0
        // allows.
        if (unit < 0x20 && unit != 0x09 && unit != 0x0A && unit != 0x0D)
            return false;
    }
    return true;
}
