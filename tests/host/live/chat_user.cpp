#include "tests/host/live/chat_user.h"

#include "tests/host/live/event_wait.h"

#include <QXmppConfiguration.h>
#include <QXmppUtils.h>

#include <QXmlStreamWriter>

ChatUser::ChatUser(const QString &user, const QString &password, int port)
    : m_user(user)
    , m_password(password)
    , m_port(port)
{
    QObject::connect(&m_client, &QXmppClient::presenceReceived,
                     [this](const QXmppPresence &presence) { onPresence(presence); });
    QObject::connect(&m_client, &QXmppClient::messageReceived, [this](const QXmppMessage &message) {
        if (message.type() != QXmppMessage::GroupChat || message.body().isEmpty())
            return;
        RoomMessage received;
        received.room = QXmppUtils::jidToBareJid(message.from());
        received.nick = QXmppUtils::jidToResource(message.from());
        received.body = message.body();
        received.xhtml = message.xhtml();
        received.delayed = message.stamp().isValid();
        m_messages.append(received);
    });
    QObject::connect(&m_client, &QXmppClient::iqReceived, [this](const QXmppIq &iq) {
        if (iq.type() == QXmppIq::Result)
            m_answers.insert(iq.id(), 1);
        else if (iq.type() == QXmppIq::Error)
            m_answers.insert(iq.id(), -1);
    });
}

ChatUser::~ChatUser() { m_client.disconnectFromServer(); }

bool ChatUser::login()
{
    QXmppConfiguration configuration;
    configuration.setJid(bareJid());
    configuration.setResource(QStringLiteral("test"));
    configuration.setPassword(m_password);
    configuration.setHost(QStringLiteral("127.0.0.1"));
    configuration.setPort(m_port);
    configuration.setStreamSecurityMode(QXmppConfiguration::TLSDisabled);
    configuration.setAutoReconnectionEnabled(false);
    m_client.connectToServer(configuration);
    return waitUntil([this] { return m_client.isConnected(); });
}

void ChatUser::onPresence(const QXmppPresence &presence)
{
    if (QXmppUtils::jidToBareJid(presence.from()) != m_room)
        return;
    const QString nick = QXmppUtils::jidToResource(presence.from());
    if (presence.type() == QXmppPresence::Available)
        m_occupants.insert(nick);
    else if (presence.type() == QXmppPresence::Unavailable)
        m_occupants.remove(nick);
    if (nick != m_nick)
        return;
    if (presence.type() == QXmppPresence::Error) {
        m_joinRefused = true;
        QXmppStanza::Error error = presence.error();
        m_joinError = error.text().isEmpty() ? QStringLiteral("refused") : error.text();
        return;
    }
    const QList<int> codes = presence.mucStatusCodes();
    if (!codes.contains(110))
        return;
    if (presence.type() == QXmppPresence::Available) {
        m_inRoom = true;
        m_affiliation = presence.mucItem().affiliation();
        return;
    }
    if (presence.type() == QXmppPresence::Unavailable && !codes.contains(303)) {
        m_inRoom = false;
        if (codes.contains(307) || codes.contains(301)) {
            m_removedCode = codes.contains(301) ? 301 : 307;
            m_removalReason = presence.mucItem().reason();
        }
    }
}

bool ChatUser::join(const QString &room, const QString &nick)
{
    m_room = room;
    m_nick = nick;
    m_inRoom = false;
    m_joinRefused = false;
    m_joinError.clear();
    m_removedCode = 0;
    QXmppPresence join;
    join.setTo(room + QLatin1Char('/') + nick);
    join.setMucSupported(true);
    m_client.sendPacket(join);
    return waitUntil([this] { return m_inRoom || m_joinRefused; }) && m_inRoom;
}

bool ChatUser::leave(const QString &room)
{
    QXmppPresence leave(QXmppPresence::Unavailable);
    leave.setTo(room + QLatin1Char('/') + m_nick);
    m_client.sendPacket(leave);
    return waitUntil([this] { return !m_inRoom; });
}

bool ChatUser::changeNick(const QString &room, const QString &newNick)
{
    m_inRoom = false;
    takeNick(room, newNick);
    return waitUntil([this] { return m_inRoom; });
}

void ChatUser::takeNick(const QString &room, const QString &newNick)
{
    QXmppPresence change;
    change.setTo(room + QLatin1Char('/') + newNick);
    m_nick = newNick;
    m_client.sendPacket(change);
}

void ChatUser::say(const QString &room, const QString &text, const QString &xhtml)
{
    QXmppMessage message;
    message.setType(QXmppMessage::GroupChat);
    message.setTo(room);
    message.setBody(text);
    if (!xhtml.isEmpty())
        message.setXhtml(xhtml);
    m_client.sendPacket(message);
}

void ChatUser::setSubject(const QString &room, const QString &subject)
{
    QXmppMessage message;
    message.setType(QXmppMessage::GroupChat);
    message.setTo(room);
    message.setSubject(subject);
    message.setBody(subject);
    m_client.sendPacket(message);
}

namespace {

// A stanza written as the bytes given, as no QXmpp class would write it.
class RawStanza : public QXmppStanza {
public:
    explicit RawStanza(const QByteArray &xml)
        : m_xml(xml)
    {}
    void toXml(QXmlStreamWriter *writer) const override { writer->device()->write(m_xml); }

private:
    QByteArray m_xml;
};

} // namespace

void ChatUser::sayRaw(const QString &room, const QString &children)
{
    const QString xml = QStringLiteral("<message to=\"%1\" type=\"groupchat\">%2</message>")
                            .arg(room.toHtmlEscaped(), children);
    m_client.sendPacket(RawStanza(xml.toUtf8()));
}

bool ChatUser::adminRequest(const QString &room, const QXmppMucItem &item)
{
    QXmppMucAdminIq iq;
    iq.setType(QXmppIq::Set);
    iq.setTo(room);
    iq.setItems({item});
    const QString id = iq.id();
    m_client.sendPacket(iq);
    return waitUntil([this, id] { return m_answers.contains(id); }) && m_answers.value(id) == 1;
}

bool ChatUser::setAffiliation(const QString &room, const QString &jid,
                              QXmppMucItem::Affiliation affiliation)
{
    QXmppMucItem item;
    item.setJid(jid);
    item.setAffiliation(affiliation);
    return adminRequest(room, item);
}

bool ChatUser::setRole(const QString &room, const QString &nick, QXmppMucItem::Role role)
{
    QXmppMucItem item;
    item.setNick(nick);
    item.setRole(role);
    return adminRequest(room, item);
}

bool ChatUser::waitForMessage(const QString &room, const QString &nick, const QString &part,
                              int timeoutMs) const
{
    return waitUntil(
        [&] {
            for (const RoomMessage &message : m_messages) {
                if (message.room == room && message.nick == nick && message.body.contains(part))
                    return true;
            }
            return false;
        },
        timeoutMs);
}

bool ChatUser::hasMessageContaining(const QString &part) const
{
    for (const RoomMessage &message : m_messages) {
        if (message.body.contains(part))
            return true;
    }
    return false;
}
