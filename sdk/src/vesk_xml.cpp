#include "vesk_xml.h"
#include "vesk_host.h"

#include <QXmlStreamReader>

namespace {

bool isOneWellFormedElement(const QString &xml)
{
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
