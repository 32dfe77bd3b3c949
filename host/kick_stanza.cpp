/*
 * Matches XML against one fixed sequence of tokens, p, x and i opened and then closed in reverse,
 * and takes the values from the attributes on the way. Each startsElement or endsElement call
 * consumes a token, so the calls must stand in document order. readKickStanza does the same with a
 * parser made for a single stanza.
 */
#include "host/kick_stanza.h"

#include <QXmlStreamReader>

namespace {

// The next token that is not white space between elements.
QXmlStreamReader::TokenType nextToken(QXmlStreamReader &reader)
{
    QXmlStreamReader::TokenType token = reader.readNext();
    while (token == QXmlStreamReader::StartDocument ||
           (token == QXmlStreamReader::Characters && reader.isWhitespace()))
        token = reader.readNext();
    return token;
}

bool startsElement(QXmlStreamReader &reader, const char *name)
{
    return nextToken(reader) == QXmlStreamReader::StartElement &&
           reader.name() == QLatin1String(name);
}

bool endsElement(QXmlStreamReader &reader, const char *name)
{
    return nextToken(reader) == QXmlStreamReader::EndElement &&
           reader.name() == QLatin1String(name);
}

} // namespace

bool readKickStanza(const QString &xml, KickStanza *kick)
{
    KickStanzaReader reader;
    return reader.read(xml, kick);
}

bool KickStanzaReader::read(const QString &xml, KickStanza *kick)
{
    QXmlStreamReader &reader = m_reader;
    // Drops the state and any error left by the previous stanza.
    reader.clear();
    reader.addData(xml);
    if (!startsElement(reader, "p") || !reader.attributes().hasAttribute(QLatin1String("to")))
        return false;
    KickStanza read;
    read.room = reader.attributes().value(QLatin1String("to")).toString();
    if (!startsElement(reader, "x") || !startsElement(reader, "i"))
        return false;
    const QXmlStreamAttributes attributes = reader.attributes();
    // Only presence counts: an empty value passes, and so do further attributes.
    for (const char *name : {"rs", "ex", "i"}) {
        if (!attributes.hasAttribute(QLatin1String(name)))
            return false;
    }
    read.reason = attributes.value(QLatin1String("rs")).toString();
    read.seconds = attributes.value(QLatin1String("ex")).toString();
    read.nick = attributes.value(QLatin1String("i")).toString();
    if (!endsElement(reader, "i") || !endsElement(reader, "x") || !endsElement(reader, "p"))
        return false;
    // A second element or broken XML after the closing tag gives another token and is refused.
    if (nextToken(reader) != QXmlStreamReader::EndDocument)
        return false;
    *kick = read;
    return true;
}
