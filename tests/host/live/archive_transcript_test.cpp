// An archive written as a transcript, read back by the transcript reader that `vesk-host
// run` uses: every text and nick an occupant can choose arrives as it was written, the
// bot's own messages under the account's id, and the joins at the rights the room shows.
#include "host/live/archive_transcript.h"
#include "host/replay/transcript_reader.h"

#include "tests/support/qt_printers.h"

#include <gtest/gtest.h>

namespace {

const QString room = QStringLiteral("lobby@conference.example.org");

// Reads `lines` (several, each with its line feed) as a transcript; stops the test on
// a line the reader refuses.
QList<RoomEvent> readBack(const QByteArray &lines)
{
    TranscriptReader reader({});
    QList<RoomEvent> events;
    for (const QByteArray &line : lines.split('\n')) {
        if (line.isEmpty())
            continue;
        RoomEvent event;
        QString error;
        EXPECT_EQ(reader.readLine(line, &event, &error), TranscriptReader::Outcome::Event)
            << line.constData() << ": " << error.toStdString();
        events.append(event);
    }
    return events;
}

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
    VeskTextFormat format = defaultFormatRun(size);
    format.offset = offset;
    format.length = length;
    return format;
}

} // namespace

TEST(ArchiveTranscriptTest, EveryTextAndNickComesBackAsItWasWritten)
{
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
             VeskTextFormat format = defaultFormatRun(10);
             format.color = QStringLiteral("#ff0000");
             format.flags = 1;
             return format;
         }()}},
    };
    const ArchiveTranscript transcript(room, QStringLiteral("bot"));
    QByteArray lines = transcript.opening({});
    for (const auto &testCase : cases)
        lines += transcript.message(archived(testCase.nick, testCase.text, testCase.formats));

    const QList<RoomEvent> events = readBack(lines);
    ASSERT_EQ(events.size(), 1 + static_cast<int>(std::size(cases)));
    for (size_t index = 0; index < std::size(cases); ++index) {
        SCOPED_TRACE(cases[index].name);
        const RoomEvent &event = events.at(static_cast<int>(index) + 1);
        EXPECT_EQ(event.type, RoomEvent::Type::Message);
        EXPECT_EQ(event.room, room);
        EXPECT_EQ(event.nick, cases[index].nick);
        EXPECT_EQ(event.text, cases[index].text);
        EXPECT_EQ(event.time, QStringLiteral("2026-05-04T18:02:11Z"));
        ASSERT_EQ(event.formats.size(), cases[index].formats.size());
        for (int runIndex = 0; runIndex < event.formats.size(); ++runIndex) {
            const VeskTextFormat &read = event.formats.at(runIndex);
            const VeskTextFormat &written = cases[index].formats.at(runIndex);
            EXPECT_EQ(
                QList<int>({read.offset, read.length, read.fontSize, read.flags}),
                QList<int>({written.offset, written.length, written.fontSize, written.flags}));
            EXPECT_EQ(read.color, written.color);
            EXPECT_EQ(read.fontFamily, written.fontFamily);
        }
    }
}

TEST(ArchiveTranscriptTest, LoneSurrogatesWhichNoJsonHoldsAreReplaced)
{
    const QChar replaced(QChar::ReplacementCharacter);
    const ArchiveTranscript transcript(room, QStringLiteral("bot"));
    const QList<RoomEvent> events = readBack(
        transcript.opening({{QString(QChar(0xdfff)), QStringLiteral("eve@example.org"), 2}}) +
        transcript.message(
            archived(QString(QChar(0xdc00)),
                     QString(QChar(0xd800)) + QStringLiteral("x\U0001F600") + QChar(0xd83d))));
    ASSERT_EQ(events.size(), 3);
    EXPECT_EQ(events.at(1).nick, QString(replaced));
    EXPECT_EQ(events.at(2).nick, QString(replaced));
    EXPECT_EQ(events.at(2).text, replaced + QString::fromUtf8("x\U0001F600") + replaced);
}

TEST(ArchiveTranscriptTest, TheBotsOwnMessagesAreTheAccountsAndNoNickPassesForThem)
{
    const ArchiveTranscript transcript(room, QStringLiteral("bot"));
    const QList<RoomEvent> events = readBack(
        transcript.opening({}) +
        transcript.message(archived(QStringLiteral("bot"), QStringLiteral("mine"))) +
        transcript.message(archived(QStringLiteral("Bot"), QStringLiteral("a look-alike"))) +
        transcript.message(
            archived(QStringLiteral("system"), QStringLiteral("the server's sender"))));
    ASSERT_EQ(events.size(), 4);
    const QString uid = events.at(0).uid;
    EXPECT_EQ(events.at(0).type, RoomEvent::Type::Protocol);
    EXPECT_EQ(events.at(1).nick, uid);
    EXPECT_EQ(events.at(2).nick, QStringLiteral("Bot"));
    EXPECT_NE(events.at(3).nick.compare(QStringLiteral("system"), Qt::CaseInsensitive), 0);
    EXPECT_TRUE(events.at(3).nick.endsWith(QStringLiteral("system")));
}

TEST(ArchiveTranscriptTest, ThePeopleWithANickJoinOnceAtTheirHighestStatus)
{
    const ArchiveTranscript transcript(room, QStringLiteral("bot"));
    const QList<RoomEvent> events = readBack(transcript.opening({
        {QStringLiteral("eve"), QStringLiteral("eve@example.org"), 2},
        {QStringLiteral("anna"), QStringLiteral("anna@example.org"), 6},
        {QString(), QStringLiteral("far@example.org"), 3}, // no nick: no join
        {QStringLiteral("eve"), QStringLiteral("eve@example.org"), 3},
        {QStringLiteral("bot"), QStringLiteral("bot@example.org"), 3},
        {QStringLiteral("ola"), QString(), 2}, // a room that hides addresses
    }));
    QStringList joins;
    for (const RoomEvent &event : events)
        if (event.type == RoomEvent::Type::Join)
            joins.append(event.nick + QLatin1Char(' ') + QString::number(event.status) +
                         QLatin1Char(' ') + event.memberId);
    EXPECT_EQ(joins, (QStringList{QStringLiteral("eve 3 eve@example.org"),
                                  QStringLiteral("anna 6 anna@example.org"),
                                  QStringLiteral("ola 2 ola")}));
}
