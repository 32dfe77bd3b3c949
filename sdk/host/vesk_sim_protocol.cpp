/*
 * Simulates a protocol without a network: a send is packed into a call record and handed to the
 * observer, if one is set. The protocol owns its single account, which points back to it.
 */
#include "vesk_host.h"

// createAccount only stores the pointer to this object, so passing it during construction is fine.
// The id serves as plugin id, plugin name and display name.
VeskSimProtocol::VeskSimProtocol(const QString &id, const QString &uid)
    : m_id(id)
    , m_account(VeskHost::createAccount(this, uid))
{
    VeskHost::setPluginId(*this, id);
}

VeskSimProtocol::~VeskSimProtocol() = default;

QString VeskSimProtocol::getPluginName() { return m_id; }
QString VeskSimProtocol::getDisplayName() { return m_id; }
QString VeskSimProtocol::getInfoText(qint32) { return QString(); }
QString VeskSimProtocol::getAuthor() { return QString(); }
QString VeskSimProtocol::getDescription() { return QStringLiteral("simulated protocol"); }
int VeskSimProtocol::getVersion() { return 1; }
QString VeskSimProtocol::getHomepage() { return QString(); }
QString VeskSimProtocol::getEmail() { return QString(); }

bool VeskSimProtocol::sendConferenceMessage(VeskAccountConnection *account, const QString &roomId,
                                            const QString &text,
                                            const QList<VeskTextFormat> &formats)
{
    if (m_observer) {
        VeskProtocolCall call;
        call.kind = VeskProtocolCall::Kind::ConferenceMessage;
        call.account = account;
        call.roomId = roomId;
        call.text = text;
        call.formats = formats;
        m_observer(call);
    }
    // Success is reported even with no observer set.
    return true;
}

bool VeskSimProtocol::sendXml(VeskAccountConnection *account, VeskXmlNode *node)
{
    if (m_observer) {
        VeskProtocolCall call;
        call.kind = VeskProtocolCall::Kind::Xml;
        call.account = account;
        // The content is copied out, so the observer needs no access to the node; a null node is
        // reported as empty text.
        call.xml = node ? VeskHostXml::content(*node) : QString();
        m_observer(call);
    }
    return true;
}
