/*
 * Drives one chat account through a QXmpp client and turns its signals into state that can be
 * queried. The constructor connects presences, messages and IQ answers to handlers that update the
 * room flags, the message list and the table of answers. Methods that expect a reply send a stanza
 * and then wait on that state, so whatever the handlers compare against must be set before the
 * wait. Room state covers one room at a time, the one last given to join, and login has to come
 * first.
 */
#include "tests/host/live/chat_user.h"

#include "tests/host/live/event_wait.h"

#include <QXmppClientExtension.h>
#include <QXmppConfiguration.h>
#include <QXmppDiscoveryManager.h>
#include <QXmppMamManager.h>
#include <QXmppUtils.h>

#include <QDomElement>

#include <QXmlStreamWriter>

namespace {

// Keeps the id of each message a room announces as retracted by a moderator.
class RetractionWatch : public QXmppClientExtension {
public:
    explicit RetractionWatch(QStringList &ids)
        : m_ids(ids)
    {}
    bool handleStanza(const QDomElement &stanza) override
    {
        const QDomElement applyTo = stanza.firstChildElement(QStringLiteral("apply-to"));
        if (stanza.tagName() == QLatin1String("message") &&
            applyTo.namespaceURI() == QLatin1String("urn:xmpp:fasten:0") &&
            !applyTo.firstChildElement(QStringLiteral("moderated")).isNull())
            m_ids << applyTo.attribute(QStringLiteral("id"));
        // False leaves the stanza to the client's other handlers, so this class only listens.
        return false;
    }

private:
    QStringList &m_ids;
};

} // namespace

ChatUser::ChatUser(const QString &user, const QString &password, int port, const QString &address)
    : m_user(user)
    , m_password(password)
    , m_port(port)
    , m_address(address)
    , m_archive(new QXmppMamManager)
{
    // The client takes ownership of both extensions, which is why neither is deleted here.
    m_client.addExtension(new RetractionWatch(m_retractedIds));
    m_client.addExtension(m_archive);
    QObject::connect(&m_client, &QXmppClient::presenceReceived,
                     [this](const QXmppPresence &presence) { onPresence(presence); });
    QObject::connect(&m_client, &QXmppClient::messageReceived, [this](const QXmppMessage &message) {
        // Direct messages are kept too, under the sender's bare address and resource.
        if ((message.type() != QXmppMessage::GroupChat && message.type() != QXmppMessage::Chat) ||
            message.body().isEmpty())
            return;
        RoomMessage received;
        // For a direct message from bob@localhost/test this gives room "bob@localhost" and nick
        // "test"; a message from a room gives the room and the occupant's nick.
        received.room = QXmppUtils::jidToBareJid(message.from());
        received.nick = QXmppUtils::jidToResource(message.from());
        received.body = message.body();
        received.xhtml = message.xhtml();
        // A stamp comes from a delay element, so it marks messages replayed from history rather
        // than sent live.
        received.delayed = message.stamp().isValid();
        // An id counts only when the room itself assigned it; one stamped by another archive
        // leaves stanzaId empty.
        if (message.stanzaIdBy().compare(received.room, Qt::CaseInsensitive) == 0)
            received.stanzaId = message.stanzaId();
        m_messages.append(received);
    });
    // Answers are recorded whoever asked, and request() and roomFeatures() later look theirs up by
    // id.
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
    configuration.setHost(m_address);
    configuration.setPort(m_port);
    configuration.setStreamSecurityMode(QXmppConfiguration::TLSDisabled);
    configuration.setAutoReconnectionEnabled(false);
    m_client.connectToServer(configuration);
    return waitUntil([this] { return m_client.isConnected(); });
}

bool ChatUser::archivedBodies(const QString &room, QStringList *bodies)
{
    bodies->clear();
    bool complete = false;
    QString query;
    // Both handlers capture `query` by reference, so they compare with the id assigned further
    // down, after the request is sent. Results of other queries are passed over.
    const auto received = QObject::connect(m_archive, &QXmppMamManager::archivedMessageReceived,
                                           [&](const QString &id, const QXmppMessage &message) {
                                               if (id == query)
                                                   bodies->append(message.body());
                                           });
    const auto ended = QObject::connect(m_archive, &QXmppMamManager::resultsRecieved,
                                        [&](const QString &id, const QXmppResultSetReply &, bool) {
                                            if (id == query)
                                                complete = true;
                                        });
    query = m_archive->retrieveArchivedMessages(room);
    const bool answered = waitUntil([&] { return complete; });
    // The handlers refer to locals of this call, so they must be gone before it returns, also
    // after a timeout.
    QObject::disconnect(received);
    QObject::disconnect(ended);
    return answered;
}

void ChatUser::onPresence(const QXmppPresence &presence)
{
    // The comparison is exact, so join needs the room address spelled as the server sends it.
    if (QXmppUtils::jidToBareJid(presence.from()) != m_room)
        return;
    const QString nick = QXmppUtils::jidToResource(presence.from());
    if (presence.type() == QXmppPresence::Available)
        m_occupants.insert(nick);
    else if (presence.type() == QXmppPresence::Unavailable)
        m_occupants.remove(nick);
    // Occupants are tracked for everyone, but what follows concerns only this user. After a nick
    // change m_nick is already the new one, so the old nick's departure normally stops here.
    if (nick != m_nick)
        return;
    // Errors are handled before the status codes are looked at, so a refusal needs no 110.
    if (presence.type() == QXmppPresence::Error) {
        m_joinRefused = true;
        QXmppStanza::Error error = presence.error();
        m_joinError = error.text().isEmpty() ? QStringLiteral("refused") : error.text();
        return;
    }
    // Status 110 is how a room marks a presence as the receiver's own.
    const QList<int> codes = presence.mucStatusCodes();
    if (!codes.contains(110))
        return;
    // ejabberd follows the removal of a banned member with her presence as an outcast,
    // though she is no longer in the room.
    if (presence.type() == QXmppPresence::Available &&
        presence.mucItem().affiliation() != QXmppMucItem::OutcastAffiliation) {
        m_inRoom = true;
        m_affiliation = presence.mucItem().affiliation();
        return;
    }
    // 303 means a nick change, not a departure. With quick changes from a to b and back to a,
    // m_nick is a again when the first departure of a arrives, and only this test keeps m_inRoom
    // from being cleared.
    if (presence.type() == QXmppPresence::Unavailable && !codes.contains(303)) {
        m_inRoom = false;
        // A voluntary departure carries neither code and leaves m_removedCode as it was. If both
        // are present, the ban (301) wins over the kick (307).
        if (codes.contains(307) || codes.contains(301)) {
            m_removedCode = codes.contains(301) ? 301 : 307;
            m_removalReason = presence.mucItem().reason();
        }
    }
}

bool ChatUser::join(const QString &room, const QString &nick, const QString &password)
{
    // onPresence filters by room and nick and sets the flags, so all of this is put in place
    // before the presence goes out.
    m_room = room;
    m_nick = nick;
    m_inRoom = false;
    m_joinRefused = false;
    m_joinError.clear();
    m_removedCode = 0;
    QXmppPresence join;
    join.setTo(room + QLatin1Char('/') + nick);
    join.setMucSupported(true);
    if (!password.isEmpty())
        join.setMucPassword(password);
    m_client.sendPacket(join);
    // A refusal ends the wait early; the second test then tells it from a successful join.
    return waitUntil([this] { return m_inRoom || m_joinRefused; }) && m_inRoom;
}

// Addresses the room under the current nick. Returns true at once in effect if this user is
// already out, as the wait only needs m_inRoom to be false.
bool ChatUser::leave(const QString &room)
{
    QXmppPresence leave(QXmppPresence::Unavailable);
    leave.setTo(room + QLatin1Char('/') + m_nick);
    m_client.sendPacket(leave);
    return waitUntil([this] { return !m_inRoom; });
}

bool ChatUser::changeNick(const QString &room, const QString &newNick)
{
    // Cleared so that the old presence cannot satisfy the wait; the room's presence for the new
    // nick sets it again.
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

void ChatUser::tell(const QString &to, const QString &text)
{
    QXmppMessage message;
    message.setType(QXmppMessage::Chat);
    message.setTo(to);
    message.setBody(text);
    m_client.sendPacket(message);
}

void ChatUser::setSubject(const QString &room, const QString &subject)
{
    QXmppMessage message;
    message.setType(QXmppMessage::GroupChat);
    message.setTo(room);
    message.setSubject(subject);
    // The body also makes the change show up in messages(), since the message handler drops
    // anything with an empty body.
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
    // Writes past the XML writer, so nothing is escaped or checked. This needs a writer that works
    // on a device, as device() is null for one that writes into a string.
    void toXml(QXmlStreamWriter *writer) const override { writer->device()->write(m_xml); }

private:
    QByteArray m_xml;
};

} // namespace

void ChatUser::sayRaw(const QString &room, const QString &children)
{
    // Only the room is escaped; the children go in as given. Passing both to one arg() call keeps
    // a "%1" inside the children from being replaced.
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
    return request(iq);
}

// False covers both an error answer and no answer in time. The id is what ties the answer to this
// request, so it must be unique among those sent.
bool ChatUser::request(const QXmppIq &iq)
{
    const QString id = iq.id();
    m_client.sendPacket(iq);
    return waitUntil([this, id] { return m_answers.contains(id); }) && m_answers.value(id) == 1;
}

bool ChatUser::configureRoom(const QString &room, const QList<QPair<QString, QString>> &fields)
{
    // The hidden FORM_TYPE field names the kind of form being submitted. The fields follow as
    // single text values, so the name "persistentroom" is sent as "muc#roomconfig_persistentroom".
    QList<QXmppDataForm::Field> formFields{
        QXmppDataForm::Field(QXmppDataForm::Field::HiddenField, QStringLiteral("FORM_TYPE"),
                             QStringLiteral("http://jabber.org/protocol/muc#roomconfig"))};
    for (const auto &[name, value] : fields)
        formFields << QXmppDataForm::Field(QXmppDataForm::Field::TextSingleField,
                                           QStringLiteral("muc#roomconfig_") + name, value);
    QXmppMucOwnerIq iq;
    iq.setType(QXmppIq::Set);
    iq.setTo(room);
    iq.setForm(QXmppDataForm(QXmppDataForm::Submit, formFields));
    return request(iq);
}

// Affiliations go by account address, so the person need not be in the room. Setting an outcast is
// a ban, which the target sees in onPresence as 301.
bool ChatUser::setAffiliation(const QString &room, const QString &jid,
                              QXmppMucItem::Affiliation affiliation)
{
    QXmppMucItem item;
    item.setJid(jid);
    item.setAffiliation(affiliation);
    return adminRequest(room, item);
}

// Roles go by nick and exist only for present occupants. Setting the role to none is a kick, seen
// by the target as 307.
bool ChatUser::setRole(const QString &room, const QString &nick, QXmppMucItem::Role role)
{
    QXmppMucItem item;
    item.setNick(nick);
    item.setRole(role);
    return adminRequest(room, item);
}

QStringList ChatUser::roomFeatures(const QString &room)
{
    auto *discovery = m_client.findExtension<QXmppDiscoveryManager>();
    if (!discovery)
        return {};
    QString id;
    QStringList features;
    bool answered = false;
    const QMetaObject::Connection connection = QObject::connect(
        discovery, &QXmppDiscoveryManager::infoReceived, [&](const QXmppDiscoveryIq &info) {
            if (info.id() == id) {
                features = info.features();
                answered = true;
            }
        });
    id = discovery->requestInfo(room);
    // An answer noted in m_answers under this id ends the wait too, so an error need not run into
    // the timeout; the features then stay empty.
    waitUntil([&] { return answered || m_answers.contains(id); });
    QObject::disconnect(connection);
    return features;
}

bool ChatUser::waitForMessage(const QString &room, const QString &nick, const QString &part,
                              int timeoutMs) const
{
    // Each check scans the whole list from the start, so a message that came before the call
    // counts as well. To wait for a new one, `part` must not occur in earlier messages from that
    // nick.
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

// Looks only at what has arrived so far, in any room or direct chat, and does not wait. To show
// that something was not delivered, first wait for a message sent after it.
bool ChatUser::hasMessageContaining(const QString &part) const
{
    for (const RoomMessage &message : m_messages) {
        if (message.body.contains(part))
            return true;
    }
    return false;
}
