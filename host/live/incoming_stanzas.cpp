/*
 * Stands between the client's socket and QXmpp's parser. On each readyRead the gate drains the
 * socket into StanzaNesting, which scans byte by byte, holds an unfinished stanza back and leaves
 * out tags nested too deep. What is ready goes back into the socket's buffer, and QXmpp's own read
 * slot is then called on it. The scanner's state lasts from one read to the next and is reset when
 * the socket connects.
 */
#include "host/live/incoming_stanzas.h"

#include <QXmppClient.h>
#include <QXmppOutgoingClient.h>

#include <QSslSocket>

namespace {

const QByteArray streamElement = QByteArrayLiteral("stream:stream");
// QXmpp 1.4's reading of its socket, a slot of the stream.
const char streamReader[] = "_q_socketReadyRead";

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

} // namespace

QByteArray StanzaNesting::take(const QByteArray &bytes)
{
    // The state outlives the call, so a tag, a name or a quoted value may be split between two
    // reads at any byte.
    for (const char c : bytes) {
        switch (m_state) {
        case State::Text:
            if (c == '<') {
                m_state = State::TagStart;
            } else {
                // Text inside a stanza is kept but not yet released; at depth 0 or 1 it lies
                // between stanzas and can go at once.
                keep(c);
                if (m_depth <= 1)
                    m_handOver = m_held.size();
            }
            break;
        case State::TagStart:
            // The '<' was not kept when it was read, because only the next character tells whether
            // this is a declaration or a tag that may be dropped.
            if (c == '?' || c == '!') {
                keep('<');
                keep(c);
                m_state = State::Declaration;
            } else {
                startTag(c);
                m_state = State::Tag;
            }
            break;
        case State::Tag:
            if (m_readingName) {
                // The name is cut one character past the length of "stream:stream": enough to tell
                // a longer name apart, while a huge name takes no memory.
                if (isSpace(c) || c == '/' || c == '>')
                    m_readingName = false;
                else if (m_name.size() <= streamElement.size())
                    m_name += c;
            }
            if (!m_dropping)
                keep(c);
            // Inside quotes a '>' does not end the tag, so a value such as "a>b" cannot upset the
            // depth.
            if (c == '"' || c == '\'') {
                m_quote = c;
                m_state = State::Quoted;
            } else if (c == '>') {
                endTag();
                m_state = State::Text;
            }
            break;
        case State::Quoted:
            if (!m_dropping)
                keep(c);
            if (c == m_quote)
                m_state = State::Tag;
            break;
        case State::Declaration:
            keep(c);
            if (c == '>') {
                m_state = State::Text;
                if (m_depth <= 1)
                    m_handOver = m_held.size();
            }
            break;
        }
        m_previous = c;
    }
    // m_handOver is an offset into m_held, so it goes back to 0 once those bytes are removed.
    const QByteArray ready = m_held.left(m_handOver);
    m_held.remove(0, m_handOver);
    m_handOver = 0;
    return ready;
}

// `first` is the character after '<'. The stream is level 0 and its stanzas level 1.
void StanzaNesting::startTag(char first)
{
    m_closing = first == '/';
    // A closing tag is judged at the level of its opening tag, so both are dropped or both kept.
    // With a limit of 2, the element opened at depth 3 is dropped; its closing tag is read at
    // depth 4 and again gives level 3.
    const int level = m_closing ? m_depth - 1 : m_depth;
    m_dropping = level > m_maxDepth;
    m_name.clear();
    if (!m_closing)
        m_name += first;
    m_readingName = true;
    if (!m_dropping) {
        keep('<');
        keep(first);
    }
}

// At the tag's '>'.
void StanzaNesting::endTag()
{
    // The stream's own element, where it stands: an element of that name inside a stanza
    // is one like any other.
    const bool stream = m_name == streamElement && m_depth <= 1;
    if (m_closing) {
        m_depth = stream ? 0 : m_depth - 1;
    } else if (stream) {
        // A stream opened again (after TLS or the login) starts afresh.
        m_depth = 1;
    } else if (m_previous != '/') {
        // m_previous is still the character before '>', so "<a/>" leaves the depth as it is.
        ++m_depth;
    }
    // Counted at the opening tag alone, so a dropped pair counts once.
    if (m_dropping && !m_closing)
        ++m_unwrapped;
    if (m_depth <= 1)
        m_handOver = m_held.size();
}

void StanzaNesting::keep(char c) { m_held += c; }

bool IncomingStanzaGate::install(QXmppClient &client)
{
    // The checks come before the disconnect, so a refusal leaves QXmpp's own reading connected.
    QXmppOutgoingClient *stream = client.findChild<QXmppOutgoingClient *>();
    if (stream == nullptr || stream->socket() == nullptr ||
        stream->metaObject()->indexOfMethod(QByteArray(streamReader) + "()") < 0)
        return false;
    QSslSocket &socket = *stream->socket();
    if (!QObject::disconnect(&socket, &QIODevice::readyRead, stream, nullptr))
        return false;
    // The socket is the gate's parent and deletes it.
    new IncomingStanzaGate(socket, *stream);
    return true;
}

IncomingStanzaGate::IncomingStanzaGate(QSslSocket &socket, QObject &stream)
    : QObject(&socket)
    , m_socket(socket)
    , m_stream(stream)
{
    connect(&socket, &QIODevice::readyRead, this, &IncomingStanzaGate::onReadyRead);
    // Each connection is a stream of its own.
    connect(&socket, &QAbstractSocket::connected, this, [this] { m_nesting = StanzaNesting(); });
}

void IncomingStanzaGate::onReadyRead()
{
    // readAll() leaves the socket empty, so afterwards it holds just what is put back. ungetChar()
    // puts a byte in front of the others, hence the loop from the end: for "ab", first b, then a.
    const QByteArray ready = m_nesting.take(m_socket.readAll());
    if (ready.isEmpty())
        return;
    // Handed back to the socket, where QXmpp reads all that it holds.
    for (int i = ready.size(); i-- > 0;)
        m_socket.ungetChar(ready.at(i));
    // The direct call lets QXmpp read before this slot returns; bytes left in the socket would go
    // through m_nesting a second time at the next read.
    QMetaObject::invokeMethod(&m_stream, streamReader, Qt::DirectConnection);
}
