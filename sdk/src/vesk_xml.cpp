#include "vesk_xml.h"
#include "vesk_host.h"

#include <QXmlStreamReader>

namespace {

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
// the few references allowed (null: only checks it); false at anything else.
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
            bool known = false;
            for (const auto &candidate : references) {
                if (takeLiteral(at, end, candidate.reference)) {
                    if (value != nullptr)
                        *value += QChar(candidate.resolved);
                    known = true;
                    break;
                }
            }
            if (!known)
                return false;
            continue;
        }
        const QChar *run = at;
        while (at != end && isPlainValueUnit(at->unicode()))
            ++at;
        if (at == run)
            return false;
        if (value != nullptr)
            value->append(run, int(at - run));
    }
    return false;
}

bool readPlainKickInto(const QString &xml, VeskHostXml::KickValues *values)
{
    const QChar *at = xml.constData();
    const QChar *end = at + xml.size();
    const auto value = [&](QString VeskHostXml::KickValues::*member) {
        return takePlainValue(at, end, values != nullptr ? &(values->*member) : nullptr);
    };
    return takeLiteral(at, end, QLatin1String("<p to=\"")) &&
           value(&VeskHostXml::KickValues::room) &&
           takeLiteral(at, end, QLatin1String("\"><x><i rs=\"")) &&
           value(&VeskHostXml::KickValues::reason) &&
           takeLiteral(at, end, QLatin1String("\" ex=\"")) &&
           value(&VeskHostXml::KickValues::seconds) &&
           takeLiteral(at, end, QLatin1String("\" i=\"")) &&
           value(&VeskHostXml::KickValues::nick) &&
           takeLiteral(at, end, QLatin1String("\" a=\"4\"/></x></p>")) && at == end;
}

bool isPlainKick(const QString &xml) { return readPlainKickInto(xml, nullptr); }

bool isOneWellFormedElementParsed(const QString &xml)
{
    if (!VeskHostXml::hasOnlyPairedSurrogates(xml))
        return false;
    QXmlStreamReader reader(xml);
    int rootElements = 0;
    int depth = 0;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        switch (token) {
        case QXmlStreamReader::StartDocument:
            // An XML declaration is more than white space around the element.
            if (!reader.documentVersion().isEmpty())
                return false;
            break;
        case QXmlStreamReader::StartElement:
            if (depth == 0)
                ++rootElements;
            ++depth;
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            break;
        case QXmlStreamReader::Characters:
            if (depth == 0 && !reader.isWhitespace())
                return false;
            break;
        case QXmlStreamReader::EndDocument:
        case QXmlStreamReader::Invalid:
            break;
        default:
            // Comments, processing instructions and a DTD are fine inside the element
            // but not around it.
            if (depth == 0)
                return false;
            break;
        }
    }
    return !reader.hasError() && rootElements == 1;
}

} // namespace

// The host sends a node's content alone, so its name, namespace and parent go unused.
VeskXmlNode::VeskXmlNode(const QString &, const QString &, VeskXmlNode *) {}

bool VeskXmlNode::setContent(const QString &xml)
{
    if (!isPlainKick(xml) && !VeskHostXml::isOneWellFormedElement(xml))
        return false;
    m_content = xml;
    return true;
}

QString VeskHostXml::content(const VeskXmlNode &node) { return node.m_content; }

bool VeskHostXml::hasOnlyPairedSurrogates(const QString &text)
{
    const int size = text.size();
    for (int i = 0; i < size; ++i) {
        const ushort unit = text.at(i).unicode();
        if (QChar::isHighSurrogate(unit)) {
            if (i + 1 == size || !QChar::isLowSurrogate(text.at(i + 1).unicode()))
                return false;
            ++i;
        } else if (QChar::isLowSurrogate(unit)) {
            return false;
        }
    }
    return true;
}

bool VeskHostXml::isOneWellFormedElement(const QString &xml)
{
    return isOneWellFormedElementParsed(xml);
}

bool VeskHostXml::readPlainKick(const QString &xml, KickValues *values)
{
    KickValues read;
    if (!readPlainKickInto(xml, &read))
        return false;
    *values = read;
    return true;
}
