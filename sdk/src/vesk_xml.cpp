#include "vesk_xml.h"
#include "vesk_host.h"

#include <QXmlStreamReader>

namespace {

// Whether every character is one that an XML document may hold. The reader does not
// tell by itself: it reads a QString through UTF-8, where a lone surrogate becomes "?".
bool holdsOnlyXmlCharacters(const QString &xml)
{
    const int size = xml.size();
    for (int i = 0; i < size; ++i) {
        const ushort unit = xml.at(i).unicode();
        if (QChar::isHighSurrogate(unit)) {
            if (i + 1 == size || !QChar::isLowSurrogate(xml.at(i + 1).unicode()))
                return false;
            ++i;
        } else if (QChar::isLowSurrogate(unit)) {
            return false;
        } else if (unit < 0x20 ? unit != 0x9 && unit != 0xa && unit != 0xd
                               : unit == 0xfffe || unit == 0xffff) {
            return false;
        }
    }
    return true;
}

bool isOneWellFormedElement(const QString &xml)
{
    if (!holdsOnlyXmlCharacters(xml))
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

VeskXmlNode::VeskXmlNode(const QString &name, const QString &namespaceUri, VeskXmlNode *parent)
    : m_name(name)
    , m_namespaceUri(namespaceUri)
    , m_parent(parent)
{}

bool VeskXmlNode::setContent(const QString &xml)
{
    if (!isOneWellFormedElement(xml))
        return false;
    m_content = xml;
    return true;
}

QString VeskHostXml::content(const VeskXmlNode &node) { return node.m_content; }
QString VeskHostXml::name(const VeskXmlNode &node) { return node.m_name; }
QString VeskHostXml::namespaceUri(const VeskXmlNode &node) { return node.m_namespaceUri; }
const VeskXmlNode *VeskHostXml::parent(const VeskXmlNode &node) { return node.m_parent; }
