// Reading a room's messages for the plug-in, on messages built here: what reaches it as
// an occupant's message with its format runs, what is history or the subject, and the
// server's refusal of one of the bot's own messages.
#include "host/live/room_messages.h"

#include "tests/support/qt_printers.h"

#include <QXmppMessage.h>

#include <QDomDocument>

#include <gtest/gtest.h>

namespace {

// Written in small letters; a case below sends from "Lobby@MUC" and expects this spelling back.
const QSet<QString> rooms{QStringLiteral("lobby@muc")};
// The moment of reception handed to readRoomMessage(). The expected texts carry this time, also
// where the message has an older stamp of its own.
const QDateTime received =
    QDateTime::fromString(QStringLiteral("2030-05-06T07:08:09Z"), Qt::ISODate);

// One message to build, field by field, and the text that describe() must give for what was read
// from it.
struct MessageCase {
    const char *name;
    const char *from;
    QXmppMessage::Type type;
    const char *body;
    const char *xhtml;
    const char *subject;
    // Gives the message a stamp one minute before `received`.
    bool stamped;
    const char *read; // "ignored", "note: NOTE", or "ROOM NICK TIME TEXT [offset+length@size ...]"
};

// Turns a result into one line, so that a single comparison covers the kind, room, nick, time,
// text and format runs, and a failure prints them readably. A run of 3 characters from offset 2 at
// 30 pt reads "2+3@30".
QString describe(const ReceivedMessage &read)
{
    switch (read.kind) {
    case ReceivedMessage::Kind::Ignored:
        return QStringLiteral("ignored");
    case ReceivedMessage::Kind::Subject:
        return QStringLiteral("subject");
    case ReceivedMessage::Kind::Refusal:
        return QStringLiteral("note: ") + read.note;
    case ReceivedMessage::Kind::Message:
        break;
    }
    QStringList runs;
    // The runs are printed in the order they have in the event, so the expected texts fix that
    // order too.
    for (const VeskTextFormat &run : read.event.formats)
        runs << QStringLiteral("%1+%2@%3").arg(run.offset).arg(run.length).arg(run.fontSize);
    return read.event.room + QLatin1Char(' ') + read.event.nick + QLatin1Char(' ') +
           read.event.time + QLatin1Char(' ') + read.event.text + QStringLiteral(" [") +
           runs.join(QLatin1Char(' ')) + QLatin1Char(']');
}

} // namespace

// Goes through messages built with QXmpp's setters, without the raw stanza. What is not from an
// occupant of a known room, or has neither body nor subject, must come out as ignored; the
// exception is an error from a known room, which becomes a note.
TEST(RoomMessages, AnOccupantsMessageReachesThePluginAndNothingElseDoes)
{
    constexpr auto groupchat = QXmppMessage::GroupChat;
    // The expected runs stand in order of their distance from the default of 12 pt: in "a BIG" the
    // 30 pt run is 18 away and precedes the 12 pt one, and 2 pt (10 away) precedes 20 pt (8 away).
    // Where the XHTML says more than the body, its text follows on a new line: "hi\n" takes 3
    // characters, so the run of "hi x.pl" starts at 3 and is 7 long. Where they differ in spaces
    // alone, the body's text stays and the run keeps the XHTML length, 3 for "a b". The size 1e40
    // is cut to 1000000.
    const MessageCase cases[] = {
        {"plain text", "lobby@muc/ola", groupchat, "hi all", "", "", false,
         "lobby@muc ola 2030-05-06T07:08:09Z hi all [0+0@12]"},
        {"the room in other letters, the nick as it is", "Lobby@MUC/Ola", groupchat, "hi", "", "",
         false, "lobby@muc Ola 2030-05-06T07:08:09Z hi [0+0@12]"},
        {"sizes from the XHTML body", "lobby@muc/ola", groupchat, "a BIG",
         "<p>a <span style='font-size:30pt'>BIG</span></p>", "", false,
         "lobby@muc ola 2030-05-06T07:08:09Z a BIG [2+3@30 0+2@12]"},
        {"an XHTML body without sizes", "lobby@muc/ola", groupchat, "bold", "<p><b>bold</b></p>",
         "", false, "lobby@muc ola 2030-05-06T07:08:09Z bold [0+4@12]"},
        {"a link only in the XHTML body", "lobby@muc/ola", groupchat, "hi",
         "<p>hi <a href='http://x.pl'>x.pl</a></p>", "", false,
         "lobby@muc ola 2030-05-06T07:08:09Z hi\nhi x.pl [0+3@12 3+7@12]"},
        {"XHTML text that differs in spaces alone", "lobby@muc/ola", groupchat, "a  b",
         "<p>a b</p>", "", false, "lobby@muc ola 2030-05-06T07:08:09Z a  b [0+3@12]"},
        {"only an XHTML body", "lobby@muc/ola", groupchat, "", "<p>spam</p>", "", false,
         "lobby@muc ola 2030-05-06T07:08:09Z spam [0+4@12]"},
        {"a 30 pt span in a 10 pt span comes first", "lobby@muc/ola", groupchat, "hi LOUD",
         "<span style='font-size:10pt'>hi <span style='font-size:30pt'>LOUD</span></span>", "",
         false, "lobby@muc ola 2030-05-06T07:08:09Z hi LOUD [3+4@30 0+3@10]"},
        {"a tiny run lies further from 12 pt than a large one", "lobby@muc/ola", groupchat, "ab",
         "<span style='font-size:20pt'>a</span><span style='font-size:2pt'>b</span>", "", false,
         "lobby@muc ola 2030-05-06T07:08:09Z ab [1+1@2 0+1@20]"},
        {"an absurd size", "lobby@muc/ola", groupchat, "x",
         "<span style='font-size:1e40pt'>x</span>", "", false,
         "lobby@muc ola 2030-05-06T07:08:09Z x [0+1@1000000]"},
        {"a stamp alone is no history", "lobby@muc/ola", groupchat, "old", "", "", true,
         "lobby@muc ola 2030-05-06T07:08:09Z old [0+0@12]"},
        {"a subject beside a body", "lobby@muc/ola", groupchat, "link", "", "topic", false,
         "lobby@muc ola 2030-05-06T07:08:09Z link [0+0@12]"},
        {"the subject alone", "lobby@muc/ola", groupchat, "", "", "topic", false, "subject"},
        {"no body", "lobby@muc/ola", groupchat, "", "", "", false, "ignored"},
        {"from the room itself", "lobby@muc", groupchat, "welcome", "", "", false, "ignored"},
        {"another room", "other@muc/ola", groupchat, "hi", "", "", false, "ignored"},
        {"a private message", "lobby@muc/ola", QXmppMessage::Chat, "psst", "", "", false,
         "ignored"},
        {"the server refuses the bot's message", "lobby@muc", QXmppMessage::Error, "", "", "",
         false, "note: the server refused a message to lobby@muc: forbidden"},
        {"a refusal from another room", "other@muc", QXmppMessage::Error, "", "", "", false,
         "ignored"},
    };
    for (const MessageCase &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        QXmppMessage message;
        message.setFrom(QLatin1String(testCase.from));
        message.setType(testCase.type);
        message.setBody(QLatin1String(testCase.body));
        message.setXhtml(QLatin1String(testCase.xhtml));
        message.setSubject(QLatin1String(testCase.subject));
        // A stamp does not say who delayed the message, so it must neither make it history nor
        // replace the time of reception.
        if (testCase.stamped)
            message.setStamp(received.addSecs(-60));
        // The error's condition, forbidden, is what the expected note ends with.
        if (testCase.type == QXmppMessage::Error)
            message.setError(QXmppStanza::Error(QXmppStanza::Error::Cancel,
                                                QXmppStanza::Error::Forbidden, QString()));
        // The raw parts and the joining flag are left at their defaults here; the test of history
        // below passes both.
        EXPECT_EQ(describe(readRoomMessage(message, rooms, 12, received)),
                  QLatin1String(testCase.read));
    }
}

namespace {

// One message given as XML, for what the setters of QXmppMessage cannot express, such as who a
// delay comes from.
struct StanzaCase {
    const char *name;
    const char *children; // of <message from='lobby@muc/ola' type='groupchat'>
    // True while the room's subject has not arrived yet, which is when a room sends its history.
    bool joining;
    const char *read;
};

// `children` in a groupchat message from lobby@muc/ola, read as the bridge reads it.
QString readStanza(const StanzaCase &testCase)
{
    QDomDocument document;
    const QString stanza = QStringLiteral("<message xmlns='jabber:client' from='lobby@muc/ola' "
                                          "type='groupchat' id='m1'>") +
                           QString::fromUtf8(testCase.children) + QStringLiteral("</message>");
    // Namespace processing is switched on because the delay elements are told apart by their
    // namespace.
    EXPECT_TRUE(document.setContent(stanza, true)) << stanza.toStdString();
    // The tap has to see the raw element before partsOf() is asked about the parsed message. It
    // must answer false, so that the stanza still goes on to be handled as a message.
    RawMessageTap tap;
    EXPECT_FALSE(tap.handleStanza(document.documentElement()));
    QXmppMessage message;
    message.parse(document.documentElement());
    // The default size is 10 here, not 12 as in the test above, hence the "@10" in the expected
    // text.
    return describe(
        readRoomMessage(message, rooms, 10, received, tap.partsOf(message), testCase.joining));
}

} // namespace

// A message is skipped when three things hold together: the bot is still joining, the delay is in
// one of the two delay namespaces, and its `from` is the room's own address in whatever letters.
// The cases break these conditions one at a time and then expect the message to be heard. A delay
// that names the sender, or nobody, must not let an occupant hide a message from the bot.
TEST(RoomMessages, OnlyTheRoomsOwnHistoryBeforeItsSubjectIsSkipped)
{
    // The time is that of reception, 07:08:09, and not the 07:00:00 that the delays carry.
    const char *const heard = "lobby@muc ola 2030-05-06T07:08:09Z old [0+0@10]";
    // The last cases separate a subject from a message: beside a body it does not count, while
    // alone, even empty, it is the room's subject and not history, also during the join.
    const StanzaCase cases[] = {
        {"the room's delay while joining",
         "<body>old</body><delay xmlns='urn:xmpp:delay' from='lobby@muc' "
         "stamp='2030-05-06T07:00:00Z'/>",
         true, "ignored"},
        {"the room's legacy delay while joining",
         "<body>old</body><x xmlns='jabber:x:delay' from='lobby@muc' stamp='20300506T07:00:00'/>",
         true, "ignored"},
        {"the room's delay in other letters",
         "<body>old</body><delay xmlns='urn:xmpp:delay' from='Lobby@MUC' "
         "stamp='2030-05-06T07:00:00Z'/>",
         true, "ignored"},
        {"the room's delay after the subject",
         "<body>old</body><delay xmlns='urn:xmpp:delay' from='lobby@muc' "
         "stamp='2030-05-06T07:00:00Z'/>",
         false, heard},
        {"a delay from the sender while joining",
         "<body>old</body><delay xmlns='urn:xmpp:delay' from='lobby@muc/ola' "
         "stamp='2030-05-06T07:00:00Z'/>",
         true, heard},
        {"a delay from elsewhere",
         "<body>old</body><delay xmlns='urn:xmpp:delay' from='ola@example' "
         "stamp='2030-05-06T07:00:00Z'/>",
         true, heard},
        {"a delay without a from",
         "<body>old</body><delay xmlns='urn:xmpp:delay' stamp='2030-05-06T07:00:00Z'/>", true,
         heard},
        {"a legacy delay from the sender",
         "<body>old</body><x xmlns='jabber:x:delay' from='ola@example' "
         "stamp='20300506T07:00:00'/>",
         true, heard},
        {"a delay element in another namespace",
         "<body>old</body><delay xmlns='urn:example' from='lobby@muc' "
         "stamp='2030-05-06T07:00:00Z'/>",
         true, heard},
        {"a subject beside the body while joining", "<subject>t</subject><body>old</body>", true,
         heard},
        {"the room's subject", "<subject>topic</subject>", true, "subject"},
        {"an empty subject, a room without one", "<subject/>", true, "subject"},
    };
    // The case name is added to a failure's output, since all cases fail at the same line.
    for (const StanzaCase &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        EXPECT_EQ(readStanza(testCase), QLatin1String(testCase.read));
    }
}
