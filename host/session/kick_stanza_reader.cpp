#include "host/session/kick_stanza_reader.h"

#include "host/io/json_text.h"

#include "vesk_host.h"

#include <QStringList>
#include <QXmlStreamReader>

#include <algorithm>
#include <iterator>

namespace {

QString describeToken(QXmlStreamReader &reader)
{
    switch (reader.tokenType()) {
    case QXmlStreamReader::Invalid:
        return QStringLiteral("XML that is not well formed (") + reader.errorString() +
               QStringLiteral(")");
    case QXmlStreamReader::StartElement:
        return QLatin1Char('<') + reader.qualifiedName().toString() + QLatin1Char('>');
    case QXmlStreamReader::EndElement:
        return QStringLiteral("</") + reader.qualifiedName().toString() + QLatin1Char('>');
    case QXmlStreamReader::EndDocument:
        return QStringLiteral("the end");
    case QXmlStreamReader::Characters:
        return reader.isWhitespace() ? QStringLiteral("white space") : QStringLiteral("text");
    case QXmlStreamReader::StartDocument:
        return QStringLiteral("an XML declaration");
    case QXmlStreamReader::Comment:
        return QStringLiteral("a comment");
    case QXmlStreamReader::ProcessingInstruction:
        return QStringLiteral("a processing instruction");
    case QXmlStreamReader::DTD:
        return QStringLiteral("a document type declaration");
    case QXmlStreamReader::EntityReference:
    case QXmlStreamReader::NoToken:
        break;
    }
    return reader.tokenString();
}

QStringList attributeNames(const QXmlStreamAttributes &attributes)
{
    QStringList names;
    for (const QXmlStreamAttribute &attribute : attributes)
        names << attribute.qualifiedName().toString();
    return names;
}

// Reads the next token, which must be `wanted` named `name`; the document's start, which
// carries no text of the stanza, is passed over.
bool expect(QXmlStreamReader &reader, QXmlStreamReader::TokenType wanted, const char *name,
            QString *error)
{
    QXmlStreamReader::TokenType token = reader.readNext();
    if (token == QXmlStreamReader::StartDocument && reader.documentVersion().isEmpty())
        token = reader.readNext();
    if (token == wanted && (name == nullptr || reader.qualifiedName() == QLatin1String(name)))
        return true;
    const QString expected =
        wanted == QXmlStreamReader::StartElement ? QStringLiteral("<%1>").arg(QLatin1String(name))
        : wanted == QXmlStreamReader::EndElement ? QStringLiteral("</%1>").arg(QLatin1String(name))
                                                 : QStringLiteral("the end");
    *error =
        QStringLiteral("expected ") + expected + QStringLiteral(", found ") + describeToken(reader);
    return false;
}

// The element just started carries exactly the attributes `names`, in this order. With
// namespace processing off, a namespace declaration counts as an attribute.
bool hasAttributes(QXmlStreamReader &reader, const QStringList &names, QString *error)
{
    const QStringList found = attributeNames(reader.attributes());
    if (found == names)
        return true;
    const QString element = QLatin1Char('<') + reader.qualifiedName().toString() + QLatin1Char('>');
    *error = element + QStringLiteral(" must carry ");
    if (names.isEmpty())
        *error += QStringLiteral("no attributes");
    else if (names.size() == 1)
        *error += QStringLiteral("only the attribute ") + names.first();
    else
        *error += QStringLiteral("the attributes ") + names.join(QStringLiteral(", ")) +
                  QStringLiteral(" in this order");
    if (!reader.namespaceDeclarations().isEmpty())
        *error += QStringLiteral(" and declare no namespace");
    else
        *error += QStringLiteral(", not ") +
                  (found.isEmpty() ? QStringLiteral("none") : found.join(QStringLiteral(", ")));
    return false;
}

// Moves `at` past the literal `expected` when it stands there; false, `at` unmoved, when not.
bool takeLiteral(const QChar *&at, const QChar *end, QLatin1String expected)
{
    if (end - at < expected.size())
        return false;
    for (int index = 0; index < expected.size(); ++index) {
        if (at[index].unicode() != ushort(static_cast<unsigned char>(expected.data()[index])))
            return false;
    }
    at += expected.size();
    return true;
}

// Whether a value may hold `unit` as it stands, a quick answer that is never wrong the
// other way: an XML character of the basic plane that is no surrogate, no blank other
// than the space (a tab or a line end would be read as a space), and none of < & ".
bool isPlainValueUnit(ushort unit)
{
    return unit >= 0x20 && unit != '<' && unit != '&' && unit != '"' &&
           (unit < 0xd800 || unit > 0xdfff) && unit < 0xfffe;
}

// Reads an attribute value up to its closing quote (left unread) into `value`, resolving
// the few references the plug-in writes; false at anything else.
bool takePlainValue(const QChar *&at, const QChar *end, QString *value)
{
    static const struct {
        QLatin1String reference;
        char16_t resolved;
    } references[] = {
        {QLatin1String("&amp;"), u'&'},  {QLatin1String("&lt;"), u'<'},
        {QLatin1String("&gt;"), u'>'},   {QLatin1String("&quot;"), u'"'},
        {QLatin1String("&#9;"), u'\t'},  {QLatin1String("&#10;"), u'\n'},
        {QLatin1String("&#13;"), u'\r'},
    };
    while (at != end) {
        const ushort unit = at->unicode();
        if (unit == '"')
            return true;
        if (unit == '&') {
            const auto known = std::find_if(
                std::begin(references), std::end(references),
                [&](const auto &candidate) { return takeLiteral(at, end, candidate.reference); });
            if (known == std::end(references))
                return false;
            *value += QChar(known->resolved);
            continue;
        }
        const QChar *run = at;
        while (at != end && isPlainValueUnit(at->unicode()))
            ++at;
        if (at == run)
            return false;
        value->append(run, int(at - run));
    }
    return false;
}

} // namespace

bool KickStanzaReader::read(const QString &xml, KickStanza *kick, QString *error)
{
    return readPlain(xml, kick) || readParsed(xml, kick, error);
}

bool KickStanzaReader::readParsed(const QString &xml, KickStanza *kick, QString *error)
{
    QString ignored;
    if (error == nullptr)
        error = &ignored;
    // The reader would see a lone surrogate as "?" and report a value the stanza does not
    // hold.
    if (!VeskHostXml::hasOnlyPairedSurrogates(xml)) {
        *error = QStringLiteral("a lone surrogate is no XML character");
        return false;
    }
    // A fresh parser for every stanza: a cleared one still reports the declaration and
    // the namespaces of the document it read before.
    QXmlStreamReader reader(xml);
    // The names stand as written: a prefix or a namespace declaration is no kick stanza.
    reader.setNamespaceProcessing(false);
    KickStanza read;
    if (!expect(reader, QXmlStreamReader::StartElement, "p", error) ||
        !hasAttributes(reader, {QStringLiteral("to")}, error))
        return false;
    read.room = reader.attributes().at(0).value().toString();
    if (!expect(reader, QXmlStreamReader::StartElement, "x", error) ||
        !hasAttributes(reader, {}, error) ||
        !expect(reader, QXmlStreamReader::StartElement, "i", error) ||
        !hasAttributes(
            reader,
            {QStringLiteral("rs"), QStringLiteral("ex"), QStringLiteral("i"), QStringLiteral("a")},
            error))
        return false;
    const QXmlStreamAttributes attributes = reader.attributes();
    read.reason = attributes.at(0).value().toString();
    read.seconds = attributes.at(1).value().toString();
    read.nick = attributes.at(2).value().toString();
    if (attributes.at(3).value() != QLatin1String("4")) {
        *error = QStringLiteral("attribute a of <i> must be \"4\", not ") +
                 quoted(attributes.at(3).value().toString());
        return false;
    }
    if (!expect(reader, QXmlStreamReader::EndElement, "i", error) ||
        !expect(reader, QXmlStreamReader::EndElement, "x", error) ||
        !expect(reader, QXmlStreamReader::EndElement, "p", error) ||
        !expect(reader, QXmlStreamReader::EndDocument, nullptr, error))
        return false;
    // The parser passes over white space after the element without a token.
    if (!xml.endsWith(QLatin1String("</p>"))) {
        *error = QStringLiteral("expected the end, found white space");
        return false;
    }
    *kick = read;
    return true;
}

bool KickStanzaReader::readPlain(const QString &xml, KickStanza *kick)
{
    const QChar *at = xml.constData();
    const QChar *end = at + xml.size();
    KickStanza read;
    if (!takeLiteral(at, end, QLatin1String("<p to=\"")) || !takePlainValue(at, end, &read.room) ||
        !takeLiteral(at, end, QLatin1String("\"><x><i rs=\"")) ||
        !takePlainValue(at, end, &read.reason) ||
        !takeLiteral(at, end, QLatin1String("\" ex=\"")) ||
        !takePlainValue(at, end, &read.seconds) ||
        !takeLiteral(at, end, QLatin1String("\" i=\"")) || !takePlainValue(at, end, &read.nick) ||
        !takeLiteral(at, end, QLatin1String("\" a=\"4\"/></x></p>")) || at != end)
        return false;
    *kick = read;
    return true;
}
