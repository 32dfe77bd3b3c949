// An archive written as a transcript by the transcript writer, read back by the transcript
// reader that `vesk-host run` uses: every text and nick an occupant can choose arrives as
// it was written, the bot's own messages under the account's id, and the joins at the
// rights the room shows.
#include "host/io/json_text.h"
#include "host/live/archive_transcript.h"
#include "host/replay/transcript_reader.h"
#include "host/replay/transcript_writer.h"

#include "tests/support/qt_printers.h"

#include <gtest/gtest.h>

namespace {

// Events make a round trip here: ArchiveTranscript turns the people of a room and its archived
// messages into RoomEvents, transcriptLine writes each as one line, and TranscriptReader turns the
// lines back into events to compare. The opening comes first and holds the protocol event with the
// account's id, followed by the joins; the messages come after it. Two tests look at the written
// bytes too, because a round trip alone would not notice a writer and a reader that changed in the
// same way.
const QString room = QStringLiteral("lobby@conference.example.org");

// Reads `lines` (several, each with its line feed) as a transcript; stops the test on
// a line the reader refuses.
QList<RoomEvent> readBack(const QByteArray &lines)
{
    // One reader takes all the lines in their order, as in a replay, so anything it remembers from
    // the opening holds for the messages after it.
    TranscriptReader reader({});
    QList<RoomEvent> events;
    // Splitting at line feeds works because the writer escapes those inside a text or nick; an
    // unescaped one would break its event into two pieces here.
    for (const QByteArray &line : lines.split('\n')) {
        // The last line ends with a line feed too, so the split leaves an empty piece behind it.
        if (line.isEmpty())
            continue;
        // A new event for each line keeps fields of the previous one from showing through where a
        // line leaves them out.
        RoomEvent event;
        QString error;
        EXPECT_EQ(reader.readLine(line, &event, &error), TranscriptReader::Outcome::Event)
            << line.constData() << ": " << error.toStdString();
        events.append(event);
    }
    return events;
}

// `events` as transcript lines, as `vesk-host archive` writes them.
QByteArray written(const QList<RoomEvent> &events)
{
    // transcriptLine returns a line without its end, so the line feed is added here for each
    // event, the last one included.
    QByteArray lines;
    for (const RoomEvent &event : events)
        lines += transcriptLine(event) + '\n';
    return lines;
}

QByteArray written(const RoomEvent &event) { return written(QList<RoomEvent>{event}); }

// What a replay hands on of an event of an archive, one member a line.
QString described(const RoomEvent &event)
{
    // Comparing one string in place of many fields makes a failure show both events whole. The
    // type goes in as its number.
    QStringList parts{QString::number(int(event.type)),
                      event.protocol,
                      event.uid,
                      event.room,
                      event.nick,
                      event.text,
                      event.time,
                      event.memberId,
                      QString::number(event.status)};
    // Each run adds a line of its own, so a lost, added or reordered run changes the result.
    for (const VeskTextFormat &run : event.formats)
        parts << QStringLiteral("run %1 %2 %3 %4 %5 %6")
                     .arg(run.offset)
                     .arg(run.length)
                     .arg(run.color)
                     .arg(run.fontSize)
                     .arg(run.fontFamily)
                     .arg(run.flags);
    return parts.join(QLatin1Char('\n'));
}

// Unless told otherwise, a message has a single default run of size 10. The time is the same for
// all messages, so the tests can compare it with a constant.
RoomEvent archived(const QString &nick, const QString &text,
                   const QList<VeskTextFormat> &formats = {defaultFormatRun(10)})
{
    RoomEvent message;
    message.type = RoomEvent::Type::Message;
    message.room = room;
    message.nick = nick;
    message.text = text;
    message.formats = formats;
    message.time = QStringLiteral("2026-05-04T18:02:11Z");
    return message;
}

VeskTextFormat run(int offset, int length, int size)
{
    // Colour, family and flags stay at their defaults; the caller chooses just the position and
    // the size.
    VeskTextFormat format = defaultFormatRun(size);
    format.offset = offset;
    format.length = length;
    return format;
}

} // namespace

TEST(ArchiveTranscriptTest, EveryTextAndNickComesBackAsItWasWritten)
{
    // The control-character text is given with a length of 9 so that it does not end at its first
    // NUL; it has 8 characters, and the ninth is the literal's closing NUL, so a NUL at the very
    // end is covered too. The transcript-like text tries to close its line and begin a new one.
    // The two runs of "small BIG" are listed backwards, BIG at 6 for 3 before "small " at 0 for 6,
    // and must keep that order.
    const struct {
        const char *name;
        QString nick;
        QString text;
        QList<VeskTextFormat> formats;
    } cases[] = {
        {"plain", QStringLiteral("ola"), QStringLiteral("hello"), {defaultFormatRun(10)}},
        {"quotes and backslashes",
         QStringLiteral("a\"b\\c"),
         QStringLiteral("\"\\\"\\u0041\\"),
         {defaultFormatRun(12)}},
        {"control characters and NUL",
         QStringLiteral("t\tn\n"),
         QString::fromUtf8("a\0b\x01\x1f\r\n\x7f", 9),
         {defaultFormatRun(10)}},
        {"beyond the basic plane",
         QString::fromUtf8("\U0001F600"),
         QString::fromUtf8("\u2028\u2029\U0010FFFF"),
         {defaultFormatRun(10)}},
        {"a line of transcript",
         QStringLiteral("ola"),
         QStringLiteral("\"}\n{\"type\":\"quit\"}\n{\"x\":\""),
         {defaultFormatRun(10)}},
        {"several runs",
         QStringLiteral("ola"),
         QStringLiteral("small BIG"),
         {run(6, 3, 40), run(0, 6, 8)}},
        {"a coloured run", QStringLiteral("ola"), QStringLiteral("red"), {[] {
             // The function is called on the spot because the table needs a finished run, and
             // colour and flags have to be set after the default is made.
             VeskTextFormat format = defaultFormatRun(10);
             format.color = QStringLiteral("#ff0000");
             format.flags = 1;
             return format;
         }()}},
    };
    // No case uses the nick bot, since messages under the bot's own nick come back under the
    // account's id instead.
    const ArchiveTranscript transcript(room, QStringLiteral("bot"));
    // An opening without people is the protocol event alone, which is why the count below is one
    // more than the cases and each case is found at index + 1.
    QByteArray lines = written(transcript.opening({}));
    for (const auto &testCase : cases)
        lines +=
            written(transcript.message(archived(testCase.nick, testCase.text, testCase.formats)));

    const QList<RoomEvent> events = readBack(lines);
    // A text that managed to break out of its line would raise this count. It is asserted because
    // the loop reads events by index.
    ASSERT_EQ(events.size(), 1 + static_cast<int>(std::size(cases)));
    for (size_t index = 0; index < std::size(cases); ++index) {
        SCOPED_TRACE(cases[index].name);
        const RoomEvent &event = events.at(static_cast<int>(index) + 1);
        EXPECT_EQ(event.type, RoomEvent::Type::Message);
        EXPECT_EQ(event.room, room);
        EXPECT_EQ(event.nick, cases[index].nick);
        EXPECT_EQ(event.text, cases[index].text);
        EXPECT_EQ(event.time, QStringLiteral("2026-05-04T18:02:11Z"));
        // The number of runs has to match before they are compared in pairs, as the expected list
        // is read with the index of the other one.
        ASSERT_EQ(event.formats.size(), cases[index].formats.size());
        for (int runIndex = 0; runIndex < event.formats.size(); ++runIndex) {
            const VeskTextFormat &read = event.formats.at(runIndex);
            // Inside this loop the name hides the function written() above.
            const VeskTextFormat &written = cases[index].formats.at(runIndex);
            EXPECT_EQ(
                QList<int>({read.offset, read.length, read.fontSize, read.flags}),
                QList<int>({written.offset, written.length, written.fontSize, written.flags}));
            EXPECT_EQ(read.color, written.color);
            EXPECT_EQ(read.fontFamily, written.fontFamily);
        }
    }
}

// No XML carries a lone surrogate; a text that came some other way is kept all the same,
// escaped as a recording escapes it.
TEST(ArchiveTranscriptTest, LoneSurrogatesAreEscapedAndReadBackAsTheyCame)
{
    const ArchiveTranscript transcript(room, QStringLiteral("bot"));
    // The text is a lone high half, an x, the whole pair of U+1F600 and another lone high half.
    // That last one, 0xd83d, is also the first half of the pair, so the writer has to look at the
    // character after it to decide.
    const QString text = QChar(0xd800) + QStringLiteral("x\U0001F600") + QChar(0xd83d);
    // The nick of a join takes the same path as that of a message, so it gets a lone half as well,
    // here a low one.
    QList<RoomEvent> handed =
        transcript.opening({{QString(QChar(0xdfff)), QStringLiteral("eve@example.org"), 2}});
    handed << transcript.message(archived(QString(QChar(0xdc00)), text));
    const QByteArray lines = written(handed);
    EXPECT_TRUE(lines.contains(R"("nick":"\udfff","status":2)")) << lines.constData();
    EXPECT_TRUE(lines.contains(R"("nick":"\udc00","text":"\ud800x)"
                               "\xf0\x9f\x98\x80"
                               R"(\ud83d")"))
        << lines.constData();
    const QList<RoomEvent> events = readBack(lines);
    // The three events are the protocol, the join and the message.
    ASSERT_EQ(events.size(), 3);
    EXPECT_EQ(events.at(1).nick, QString(QChar(0xdfff)));
    EXPECT_EQ(events.at(2).nick, QString(QChar(0xdc00)));
    EXPECT_EQ(events.at(2).text, text);
}

TEST(ArchiveTranscriptTest, TheBotsOwnMessagesAreTheAccountsAndNoNickPassesForThem)
{
    const ArchiveTranscript transcript(room, QStringLiteral("bot"));
    // Three senders that are easily confused: the bot's exact nick, the same nick with a capital,
    // and the name the server uses for itself.
    const QList<RoomEvent> events = readBack(written(
        transcript.opening({}) +
        QList<RoomEvent>{
            transcript.message(archived(QStringLiteral("bot"), QStringLiteral("mine"))),
            transcript.message(archived(QStringLiteral("Bot"), QStringLiteral("a look-alike"))),
            transcript.message(
                archived(QStringLiteral("system"), QStringLiteral("the server's sender")))}));
    ASSERT_EQ(events.size(), 4);
    const QString uid = events.at(0).uid;
    EXPECT_EQ(events.at(0).type, RoomEvent::Type::Protocol);
    // The message of the bot carries the id that the protocol line announced, and that is how a
    // replay can tell it from everyone else's.
    EXPECT_EQ(events.at(1).nick, uid);
    // The nick is compared with regard to case, so Bot is an ordinary occupant and keeps the nick
    // as it is.
    EXPECT_EQ(events.at(2).nick, QStringLiteral("Bot"));
    // An occupant called system must not look like the server in any spelling, so the nick is
    // altered. It still ends in the original name, which keeps it recognisable.
    EXPECT_NE(events.at(3).nick.compare(QStringLiteral("system"), Qt::CaseInsensitive), 0);
    EXPECT_TRUE(events.at(3).nick.endsWith(QStringLiteral("system")));
}

TEST(ArchiveTranscriptTest, ThePeopleWithANickJoinOnceAtTheirHighestStatus)
{
    const ArchiveTranscript transcript(room, QStringLiteral("bot"));
    // The two entries for eve become one join with status 3, the higher of 2 and 3, in the place
    // of her first entry and so ahead of anna. The bot is in the list but gets no join.
    const QList<RoomEvent> events = readBack(written(transcript.opening({
        {QStringLiteral("eve"), QStringLiteral("eve@example.org"), 2},
        {QStringLiteral("anna"), QStringLiteral("anna@example.org"), 6},
        {QString(), QStringLiteral("far@example.org"), 3}, // no nick: no join
        {QStringLiteral("eve"), QStringLiteral("eve@example.org"), 3},
        {QStringLiteral("bot"), QStringLiteral("bot@example.org"), 3},
        {QStringLiteral("ola"), QString(), 2}, // a room that hides addresses
    })));
    QStringList joins;
    // Only the joins are gathered, in the order of the lines, so the protocol event does not
    // matter to the comparison.
    for (const RoomEvent &event : events)
        if (event.type == RoomEvent::Type::Join)
            joins.append(event.nick + QLatin1Char(' ') + QString::number(event.status) +
                         QLatin1Char(' ') + event.memberId);
    // Where the room gives no address, the nick stands in as the member id, as for ola.
    EXPECT_EQ(joins, (QStringList{QStringLiteral("eve 3 eve@example.org"),
                                  QStringLiteral("anna 6 anna@example.org"),
                                  QStringLiteral("ola 2 ola")}));
}

// The lines of an archive are a recording's: what a replay reads from them is the event the
// archive handed out, as the plug-in would be handed it live.
TEST(ArchiveTranscriptTest, EachLineIsReadBackAsTheEventHandedOut)
{
    const ArchiveTranscript transcript(room, QStringLiteral("bot"));
    // The people are one with an address and one without, so both forms of member id are compared
    // after the round trip.
    QList<RoomEvent> handed = transcript.opening({
        {QStringLiteral("anna"), QStringLiteral("anna@example.org"), 6},
        {QStringLiteral("ola"), QString(), 2},
    });
    // The messages cover an ordinary sender, the bot itself, a message with no runs at all and one
    // with two. The bot's nick is replaced before writing, so the event handed out already holds
    // the id that is read back.
    handed << transcript.message(archived(QStringLiteral("ola"), QStringLiteral("hello")))
           << transcript.message(archived(QStringLiteral("bot"), QStringLiteral("mine")))
           << transcript.message(archived(QStringLiteral("eve"), QStringLiteral("no runs"), {}))
           << transcript.message(archived(QStringLiteral("eve"), QStringLiteral("small BIG"),
                                          {run(6, 3, 40), run(0, 6, 8)}));
    const QByteArray lines = written(handed);
    const QList<RoomEvent> events = readBack(lines);
    ASSERT_EQ(events.size(), handed.size()) << lines.constData();
    // Both sides are described in the same way, so the comparison covers each field that a replay
    // hands on, the empty ones too.
    for (int index = 0; index < handed.size(); ++index)
        EXPECT_EQ(described(events.at(index)), described(handed.at(index))) << "event " << index;
}

// The bytes `vesk-host archive` writes: the protocol of the account, the joins with their
// addresses, and a message with its time and its one run written out in full.
TEST(ArchiveTranscriptTest, TheLinesAreTheRecordingsBytes)
{
    // A recording's exact form is fixed here, including the order of the keys, which a round trip
    // would not notice.
    const ArchiveTranscript transcript(room, QStringLiteral("bot"));
    QList<RoomEvent> events = transcript.opening({
        {QStringLiteral("anna"), QStringLiteral("anna@example.org"), 6},
        {QStringLiteral("ola"), QString(), 2},
    });
    events << transcript.message(archived(QStringLiteral("ola"), QStringLiteral("hello")));
    // The account's id is put into the expectation through the same JSON function, which also adds
    // the quotes, so the test does not depend on the id's value.
    QByteArray uid;
    appendJsonString(uid, events.first().uid);
    // The default run is written out with all six fields although it is the default. The line of
    // ola shows the nick used as id, and each line, the last one too, ends with a line feed.
    EXPECT_EQ(written(events),
              R"({"type":"protocol","id":"xmpp","uid":)" + uid +
                  "}\n"
                  R"({"type":"join","room":"lobby@conference.example.org","nick":"anna",)"
                  R"("status":6,"id":"anna@example.org"})"
                  "\n"
                  R"({"type":"join","room":"lobby@conference.example.org","nick":"ola",)"
                  R"("status":2,"id":"ola"})"
                  "\n"
                  R"({"type":"message","room":"lobby@conference.example.org","nick":"ola",)"
                  R"("text":"hello","formats":[{"offset":0,"length":0,"color":"#000000",)"
                  R"("size":10,"family":"Arial","flags":0}],"time":"2026-05-04T18:02:11Z"})"
                  "\n");
}
