// Transcript lines as the recorder writes them: every event shape byte for byte, and
// every text encoded exactly as the host's other JSON output encodes it.

#include "tests/support/qt_printers.h"

#include "host/io/json_text.h"
#include "host/replay/transcript_writer.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <climits>
#include <iterator>

namespace {

// Pins down the bytes of a transcript line. The first test sets one event of each shape beside its
// literal line, so member order, number format and the place of the time are all fixed. The second
// swaps random nicks into one join line and expects them encoded as appendJsonString() does it,
// which keeps the two encoders of the host alike. Both build their events on roomEvent(), which
// fills in the room and nick that messages, joins and statuses share.
RoomEvent roomEvent(RoomEvent::Type type)
{
    RoomEvent event;
    event.type = type;
    event.room = "lobby@conf";
    event.nick = "ola";
    return event;
}

TEST(TranscriptWriterTest, EveryEventShapeIsWrittenAsItsLine)
{
    RoomEvent message = roomEvent(RoomEvent::Type::Message);
    message.text = "hi";
    message.time = "2026-05-04T18:02:11Z";
    // Extreme values on purpose: the writer puts numbers down as they are, without a range check,
    // so INT_MIN has to come out as -2147483648 with its sign and all digits.
    VeskTextFormat odd = defaultFormatRun(INT_MAX);
    odd.offset = -1;
    odd.length = INT_MIN;
    odd.flags = 7;
    message.formats = {defaultFormatRun(2), odd};
    RoomEvent join = roomEvent(RoomEvent::Type::Join);
    join.status = 6;
    join.memberId = "ola@x";
    RoomEvent status = roomEvent(RoomEvent::Type::Status);
    status.protocol = "xmpp";
    RoomEvent protocol;
    protocol.type = RoomEvent::Type::Protocol;
    protocol.protocol = "xmpp";
    protocol.uid = "d41d";
    // The spin box takes maximum 20, minimum -20 and value -16, and only the value reaches the
    // line. A text is written in quotes, a number bare, a check box as true or false, in the order
    // of the page.
    RoomEvent settings = settingsEvent({VeskField::textEdit("Rooms", "rooms", "a,b", ""),
                                        VeskField::spinBox("Size", "size", 20, -20, -16, "", ""),
                                        VeskField::checkBox("On", "on", true, "", {}),
                                        VeskField::checkBox("Off", "off", false, "", {})});
    RoomEvent signal;
    signal.type = RoomEvent::Type::Signal;
    signal.source = "sim";
    signal.signal = "conference_message_received";
    // Fills only kind and text; the integer and formats arguments get their own member set
    // afterwards.
    const auto argument = [](SignalArgument::Kind kind, const QString &text = QString()) {
        SignalArgument made;
        made.kind = kind;
        made.text = text;
        return made;
    };
    SignalArgument number = argument(SignalArgument::Kind::Integer);
    number.integer = -42;
    SignalArgument formats = argument(SignalArgument::Kind::Formats);
    formats.formats = {defaultFormatRun(0)};
    // A default-made argument is the null one, so this list covers null, text, integer, account,
    // plugin and formats in turn.
    signal.arguments = {SignalArgument(),
                        argument(SignalArgument::Kind::Text, "t"),
                        number,
                        argument(SignalArgument::Kind::Account, "me"),
                        argument(SignalArgument::Kind::Plugin, "Kestrix"),
                        formats};

    // Differs from the message's own time, so the first case shows that an event's time wins over
    // the one passed in.
    static const char time[] = "2026-05-04T18:02:12.345Z";
    const struct {
        const char *name;
        RoomEvent event;
        QByteArray line;
    } cases[] = {
        {"message, its own time kept", message,
         R"({"type":"message","room":"lobby@conf","nick":"ola","text":"hi","formats":[)"
         R"({"offset":0,"length":0,"color":"#000000","size":2,"family":"Arial","flags":0},)"
         R"({"offset":-1,"length":-2147483648,"color":"#000000","size":2147483647,)"
         R"("family":"Arial","flags":7}],"time":"2026-05-04T18:02:11Z"})"},
        {"join", join,
         R"({"type":"join","room":"lobby@conf","nick":"ola","status":6,"id":"ola@x",)"
         R"("time":"2026-05-04T18:02:12.345Z"})"},
        {"status with its protocol", status,
         R"({"type":"status","room":"lobby@conf","nick":"ola","status":0,"protocol":"xmpp",)"
         R"("time":"2026-05-04T18:02:12.345Z"})"},
        {"protocol", protocol,
         R"({"type":"protocol","id":"xmpp","uid":"d41d","time":"2026-05-04T18:02:12.345Z"})"},
        {"settings", settings,
         R"({"type":"settings","values":{"rooms":"a,b","size":-16,"on":true,"off":false},)"
         R"("time":"2026-05-04T18:02:12.345Z"})"},
        {"signal with every kind of argument", signal,
         R"({"type":"signal","source":"sim","name":"conference_message_received","args":[)"
         R"(null,"t",-42,{"account":"me"},{"plugin":"Kestrix"},{"formats":[{"offset":0,)"
         R"("length":0,"color":"#000000","size":0,"family":"Arial","flags":0}]}],)"
         R"("time":"2026-05-04T18:02:12.345Z"})"},
        {"quit", hostStep(RoomEvent::Type::Quit),
         R"({"type":"quit","time":"2026-05-04T18:02:12.345Z"})"},
        {"the end has no line", hostStep(RoomEvent::Type::End), ""},
    };
    // Each case goes through both entry points. Appending must leave the bytes already there alone
    // and add exactly what transcriptLine() returns, which for the end event is nothing.
    for (const auto &c : cases) {
        EXPECT_EQ(transcriptLine(c.event, time), c.line) << c.name;
        QByteArray after("earlier bytes\n");
        appendTranscriptLine(after, c.event, time);
        EXPECT_EQ(after, "earlier bytes\n" + c.line) << c.name << ", after earlier bytes";
    }
    // With no time passed and none in the event, the member is left out instead of being written
    // empty.
    EXPECT_EQ(transcriptLine(hostStep(RoomEvent::Type::Quit)), R"({"type":"quit"})") << "no time";
}

// Random texts over code units that each take another path: plain, escaped, control,
// two and three bytes, surrogate pairs, lone and reversed surrogates, non-characters.
TEST(TranscriptWriterTest, TextsAreEncodedAsTheHostsOtherJson)
{
    // Many of the units sit at a border: 0x7f is the last to take one byte in UTF-8 and 0x80 the
    // first to take two, 0x7ff and 0x800 part two bytes from three, and 0xd7ff and 0xe000 enclose
    // the surrogates.
    static const ushort alphabet[] = {
        'a',    ' ',    '"',    '\\',   '\n',   '\r',   '\t',   0x00,   0x08,   0x1f,
        0x7f,   0x80,   0xe9,   0x7ff,  0x800,  0x2060, 0xd7ff, 0xd800, 0xdbff, 0xdc00,
        0xdfff, 0xe000, 0xfdd0, 0xfeff, 0xfffe, 0xffff, 0x0142, 0x4e2d, '/',    '}'};
    // A fixed seed gives the same texts on every run, so a failure can be repeated.
    QRandomGenerator random(19);
    RoomEvent join = roomEvent(RoomEvent::Type::Join);
    join.nick = "NICK";
    const QByteArray plain = transcriptLine(join);
    // Found with its quotes, because appendJsonString() writes quotes too; the 6 bytes replaced
    // below are the four letters and both quotes.
    const int at = plain.indexOf("\"NICK\"");
    ASSERT_GE(at, 0);
    for (int round = 0; round < 20000; ++round) {
        QString text;
        // Gives 0 to 11 units, so the empty text is covered as well.
        const int length = int(random.bounded(12));
        for (int index = 0; index < length; ++index)
            text += QChar(alphabet[random.bounded(int(std::size(alphabet)))]);
        join.nick = text;
        // Starts again from the untouched line each round, so the position found once stays right
        // however long the last nick was.
        QByteArray expected = plain;
        QByteArray encoded;
        appendJsonString(encoded, text);
        expected.replace(at, 6, encoded);
        // Stops at the first text that differs; going on could repeat the same fault thousands of
        // times.
        ASSERT_EQ(transcriptLine(join), expected) << text.toStdString();
    }
}

} // namespace
