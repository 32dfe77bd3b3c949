// What the server sends, read before QXmpp parses it. Qt's XML code, under QXmpp, costs
// time that grows with the square of an element's nesting (20,000 levels, which fit in
// a 256 KiB stanza, take most of a second to parse) and QXmpp parses what it has read
// again each time more of a stanza arrives, so that one deep stanza could hold the bot
// for minutes. Here the stream is handed on a whole stanza at a time, and an element
// nested deeper than the limit loses its tags while its text stays where it was: a
// reader's text is screened whole, and nothing real nests that deep.
#pragma once

#include <QByteArray>
#include <QObject>

class QSslSocket;
class QXmppClient;

// The stream's bytes in, as they arrive in any pieces; out, the same bytes up to the end
// of the last whole stanza (or of the stream's own opening, closing and white space
// between stanzas), with the tags below `maxDepth` elements of a stanza left out. Reads
// XML as a server writes it: no comments or CDATA inside a stream, attribute values
// quoted.
class StanzaNesting {
public:
    static constexpr int defaultMaxDepth = 256;

    explicit StanzaNesting(int maxDepth = defaultMaxDepth)
        : m_maxDepth(maxDepth)
    {}

    // What of `bytes`, together with what came before, can be handed on now.
    QByteArray take(const QByteArray &bytes);
    // Elements whose tags were left out since the start.
    qint64 unwrappedElements() const { return m_unwrapped; }

private:
    enum class State { Text, TagStart, Tag, Quoted, Declaration };

    void startTag(char first);
    void endTag();
    void keep(char c);

    int m_maxDepth;
    State m_state = State::Text;
    char m_quote = 0;
    int m_depth = 0; // 1 inside the stream, 2 inside a stanza, ...
    bool m_closing = false;
    bool m_dropping = false;    // the tag being read is left out
    QByteArray m_name;          // the tag's name, as far as it matters
    bool m_readingName = false; // still inside the tag's name
    char m_previous = 0;
    QByteArray m_held;  // read, to be handed on at the end of its stanza
    int m_handOver = 0; // how much of m_held can be handed on
    qint64 m_unwrapped = 0;
};

// Puts a StanzaNesting between the client's socket and QXmpp's reading of it.
class IncomingStanzaGate : public QObject {
    Q_OBJECT

public:
    // False when the client's stream is not where QXmpp 1.4 keeps it (then the client is
    // left as it was).
    static bool install(QXmppClient &client);

private:
    IncomingStanzaGate(QSslSocket &socket, QObject &stream);
    void onReadyRead();

    QSslSocket &m_socket;
    QObject &m_stream;
    StanzaNesting m_nesting;
};
