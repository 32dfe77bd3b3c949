// Reading a room's messages for the plug-in, on messages built here: what reaches it as
// an occupant's message with its format runs, what is history or the subject, and the
// server's refusal of one of the bot's own messages.
#include "host/live/room_messages.h"

#include "tests/support/qt_printers.h"

#include <QXmppMessage.h>

#include <gtest/gtest.h>

namespace {

const QStringList rooms{QStringLiteral("lobby@muc")};
const QDateTime received =
    QDateTime::fromString(QStringLiteral("2030-05-06T07:08:09Z"), Qt::ISODate);

struct MessageCase {
    const char *name;
    const char *from;
    QXmppMessage::Type type;
    const char *body;
    const char *xhtml;
    const char *subject;
    bool stamped;
    const char *read; // "ignored", "note: NOTE", or "ROOM NICK TIME TEXT [offset+length@size ...]"
};

QString describe(const ReceivedMessage &read)
{
    switch (read.kind) {
    case ReceivedMessage::Kind::Ignored:
        return QStringLiteral("ignored");
    case ReceivedMessage::Kind::Refusal:
        return QStringLiteral("note: ") + read.note;
    case ReceivedMessage::Kind::Message:
        break;
    }
    QStringList runs;
    for (const VeskTextFormat &run : read.event.formats)
        runs << QStringLiteral("%1+%2@%3").arg(run.offset).arg(run.length).arg(run.fontSize);
    return read.event.room + QLatin1Char(' ') + read.event.nick + QLatin1Char(' ') +
           read.event.time + QLatin1Char(' ') + read.event.text + QStringLiteral(" [") +
           runs.join(QLatin1Char(' ')) + QLatin1Char(']');
}

} // namespace

TEST(RoomMessages, AnOccupantsMessageReachesThePluginAndNothingElseDoes)
{
    constexpr auto groupchat = QXmppMessage::GroupChat;
    const MessageCase cases[] = {
        {"plain text", "lobby@muc/ola", groupchat, "hi all", "", "", false,
         "lobby@muc ola 2030-05-06T07:08:09Z hi all [0+0@12]"},
        {"the room in other letters, the nick as it is", "Lobby@MUC/Ola", groupchat, "hi", "", "",
         false, "lobby@muc Ola 2030-05-06T07:08:09Z hi [0+0@12]"},
        {"sizes from the XHTML body", "lobby@muc/ola", groupchat, "a BIG",
         "<p>a <span style='font-size:30pt'>BIG</span></p>", "", false,
         "lobby@muc ola 2030-05-06T07:08:09Z a BIG [2+3@30]"},
        {"an XHTML body without sizes", "lobby@muc/ola", groupchat, "bold", "<p><b>bold</b></p>",
         "", false, "lobby@muc ola 2030-05-06T07:08:09Z bold [0+0@12]"},
        {"history replayed on join", "lobby@muc/ola", groupchat, "old", "", "", true, "ignored"},
        {"the subject", "lobby@muc/ola", groupchat, "topic", "", "topic", false, "ignored"},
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
        if (testCase.stamped)
            message.setStamp(received.addSecs(-60));
        if (testCase.type == QXmppMessage::Error)
            message.setError(QXmppStanza::Error(QXmppStanza::Error::Cancel,
                                                QXmppStanza::Error::Forbidden, QString()));
        EXPECT_EQ(describe(readRoomMessage(message, rooms, 12, received)),
                  QLatin1String(testCase.read));
    }
}
