/*
 * Logs in to an XMPP server with hand-written XML and follows the replies by searching them for
 * pieces of text. joinRoom() runs the sequence: connect, open a stream, authenticate, open a
 * second stream, bind a resource, enter the room. The steps wait in waitFor(), which consumes
 * m_received up to the end of the text found, so the waits have to follow the order in which the
 * server sends. The first reason for a failure is kept in m_error.
 */
#include "tests/host/live/raw_xmpp_user.h"

#include "tests/host/live/event_wait.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QPasswordDigestor>
#include <QUuid>

namespace {

const QByteArray streamHeader =
    "<?xml version='1.0'?><stream:stream to='localhost' xmlns='jabber:client' "
    "xmlns:stream='http://etherx.jabber.org/streams' version='1.0'>";

QByteArray hmac(const QByteArray &key, const QByteArray &message)
{
    return QMessageAuthenticationCode::hash(message, key, QCryptographicHash::Sha1);
}

// The value of `name` in a SCRAM message "a=1,b=2".
QByteArray scramValue(const QByteArray &message, char name)
{
    // Just the first '=' is the separator, so base64 padding survives: "s=QUI=" gives "QUI=". A
    // missing name gives an empty value.
    for (const QByteArray &part : message.split(','))
        if (part.size() > 1 && part[0] == name && part[1] == '=')
            return part.mid(2);
    return QByteArray();
}

} // namespace

RawXmppUser::RawXmppUser(const QString &user, const QString &password, int port)
    : m_user(user)
    , m_password(password)
    , m_port(port)
{}

bool RawXmppUser::joinRoom(const QString &room, const QString &nick)
{
    if (!logIn())
        return false;
    send("<presence to='" + room.toUtf8() + '/' + nick.toUtf8() +
         "'><x xmlns='http://jabber.org/protocol/muc'><history maxstanzas='0'/></x></presence>");
    // Status 110 marks the user's own presence, which a room sends after those of the other
    // occupants.
    return waitFor("code='110'") || fail(QStringLiteral("the room did not take the join"));
}

void RawXmppUser::send(const QByteArray &xml)
{
    m_socket.write(xml);
    m_socket.flush();
}

bool RawXmppUser::logIn()
{
    m_socket.connectToHost(QStringLiteral("127.0.0.1"), quint16(m_port));
    if (!waitUntil([this] { return m_socket.state() == QAbstractSocket::ConnectedState; }))
        return fail(QStringLiteral("no connection"));
    send(streamHeader);
    if (!waitFor("</stream:features>") || !authenticate())
        return false;
    // XMPP starts a new stream after a successful login. The first features were consumed above,
    // so the wait below can match just the new ones.
    send(streamHeader);
    if (!waitFor("</stream:features>"))
        return fail(QStringLiteral("no stream after the login"));
    send("<iq type='set' id='bind1'><bind xmlns='urn:ietf:params:xml:ns:xmpp-bind'>"
         "<resource>raw</resource></bind></iq>");
    if (!waitFor("id='bind1'"))
        return fail(QStringLiteral("no resource bound"));
    return true;
}

bool RawXmppUser::authenticate()
{
    const QByteArray clientNonce = QUuid::createUuid().toRfc4122().toHex();
    const QByteArray clientFirst = "n=" + m_user.toUtf8() + ",r=" + clientNonce;
    send("<auth xmlns='urn:ietf:params:xml:ns:xmpp-sasl' mechanism='SCRAM-SHA-1'>" +
         QByteArray("n,," + clientFirst).toBase64() + "</auth>");
    QByteArray challenge;
    // The first wait removes "<challenge", so what is kept by the second begins inside the tag;
    // the text after its '>' is the base64 content.
    if (!waitFor("<challenge", nullptr) || !waitFor("</challenge>", &challenge))
        return fail(QStringLiteral("no SCRAM challenge"));
    const QByteArray serverFirst =
        QByteArray::fromBase64(challenge.mid(challenge.indexOf('>') + 1));
    const QByteArray nonce = scramValue(serverFirst, 'r');
    const QByteArray salted =
        QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha1, m_password.toUtf8(),
                                           QByteArray::fromBase64(scramValue(serverFirst, 's')),
                                           scramValue(serverFirst, 'i').toInt(), 20);
    const QByteArray clientKey = hmac(salted, "Client Key");
    // Goes into the signature and into the response, and must be the same bytes in both.
    const QByteArray withoutProof = "c=biws,r=" + nonce;
    const QByteArray signature = hmac(QCryptographicHash::hash(clientKey, QCryptographicHash::Sha1),
                                      clientFirst + ',' + serverFirst + ',' + withoutProof);
    QByteArray proof = clientKey;
    // The server computes the same signature and undoes the XOR to get the client key back. Both
    // are SHA-1 results of 20 bytes.
    for (int i = 0; i < proof.size(); ++i)
        proof[i] = char(proof[i] ^ signature[i]);
    send("<response xmlns='urn:ietf:params:xml:ns:xmpp-sasl'>" +
         QByteArray(withoutProof + ",p=" + proof.toBase64()).toBase64() + "</response>");
    return waitFor("<success") || fail(QStringLiteral("the login was refused"));
}

// Searches the whole buffer at each poll, so text split over two reads is found. With "ab<x>cd"
// and the part "<x>", upTo gets "ab" and "cd" stays for the next wait.
bool RawXmppUser::waitFor(const QByteArray &part, QByteArray *upTo)
{
    int found = -1;
    const bool arrived = waitUntil([&] {
        m_received += m_socket.readAll();
        found = m_received.indexOf(part);
        return found >= 0;
    });
    if (!arrived)
        return false;
    if (upTo != nullptr)
        *upTo = m_received.left(found);
    m_received.remove(0, found + part.size());
    return true;
}

bool RawXmppUser::fail(const QString &why)
{
    // A later, more general message does not replace the first one. The result is false so that
    // callers can return it directly.
    if (m_error.isEmpty())
        m_error = why + QStringLiteral(" (") + QString::fromUtf8(m_received.right(300)) +
                  QStringLiteral(")");
    return false;
}
