#include "vesk_xml.h"
#include "vesk_host.h"

#include <QXmlStreamReader>

namespace {

bool isOneWellFormedElement(const QString &xml)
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
    if (!isOneWellFormedElement(xml))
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
