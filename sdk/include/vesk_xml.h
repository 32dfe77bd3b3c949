// An XML node that a plug-in hands to a protocol to be sent over a connection.
//
// Part of the stand-in for the messenger's plug-in SDK; the host reads a node's content
// through VeskHostXml (vesk_host.h).
#pragma once

#include <QString>

class VeskXmlNode {
public:
    VeskXmlNode(const QString &name, const QString &namespaceUri, VeskXmlNode *parent);
    VeskXmlNode(const VeskXmlNode &) = delete;
    VeskXmlNode &operator=(const VeskXmlNode &) = delete;

    // True when `xml` is one well-formed XML element with nothing but white space
    // around it; the node then holds it. Otherwise false and the node is unchanged.
    bool setContent(const QString &xml);

private:
    friend class VeskHostXml;

    QString m_content;
};
