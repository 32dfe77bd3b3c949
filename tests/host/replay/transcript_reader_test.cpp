// The transcript as vesk-host reads it, from bytes without a plug-in: line numbers, line
// ends, the events up to a bad line, the protocols known by each line and the defaults
// of the contract.

#include "tests/support/qt_printers.h"

#include "host/replay/transcript_stream.h"
#include "host/replay/transcript_writer.h"

#include <QBuffer>

#include <gtest/gtest.h>

namespace {

// Reads transcripts from bytes in memory and checks the events, line numbers and messages that
// come out. A test hands its bytes to read(), which runs a TranscriptStream over them against the
// page of settingsPage() and gathers the outcome in a Read. Where two readings, or a written and a
// read event, have to agree, dump() turns both into text, so that a mismatch shows which member
// differs. The round trip through transcriptLine() takes its settings from the same page, so the
// stream that reads them back knows their keys.
QList<VeskField> settingsPage()
{
    // The numbers of the spin box are its maximum, minimum and value, in that order: 16, 1 and 8.
    // Hence a "size" of 16 passes and 17 is refused as outside 1 to 16.
    return {VeskField::textEdit("Rooms", "rooms", "", ""),
            VeskField::spinBox("Size", "size", 16, 1, 8, "", "")};
}

// The events read before the end or the first bad line, and the message for that line
// ("t:LINE: ..."), empty when there was none.
struct Read {
    // Keeps the good events also when a bad line follows, so a test can check both what came
    // before that line and its message.
    QList<RoomEvent> events;
    QString error;

    // Blank lines give no event but are counted, so the numbers may have gaps: a start, an empty
    // line and a quit give 1 and 3.
    QList<qint64> lines() const
    {
        QList<qint64> numbers;
        for (const RoomEvent &event : events)
            numbers << event.line;
        return numbers;
    }
};

// CheckedBefore lets readChecked() go over the lines first, so that next() delivers them in a
// second pass; with Unchecked, next() is the first to see them.
enum class Lines { Unchecked, CheckedBefore };

// The name "t" handed to the stream is what its messages begin with, as in "t:3: ...". The buffer
// is declared before the stream, so it is still there for as long as the stream exists.
Read read(const QByteArray &bytes, Lines lines = Lines::Unchecked)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    TranscriptStream stream(buffer, "t", settingsPage());
    // The outcome of the check is not looked at here. What counts is that next() afterwards still
    // delivers the events from the first line on.
    if (lines == Lines::CheckedBefore)
        stream.readChecked();
    Read result;
    // One object serves every call of next(), so a member that a line leaves out must get its
    // default again: a "size" of 20 on one message may not show in the runs of the next, which
    // default to 10.
    RoomEvent event;
    TranscriptStream::Outcome outcome;
    // Both the end and a bad line stop the loop, and only the last outcome tells them apart; the
    // message is fetched for an error alone, so an empty one means that the end was reached.
    while ((outcome = stream.next(&event)) == TranscriptStream::Outcome::Event)
        result.events << event;
    if (outcome == TranscriptStream::Outcome::Error)
        result.error = stream.error();
    return result;
}

TEST(TranscriptReaderTest, LinesAreNumberedWhateverTheirEnds)
{
    static const struct {
        const char *name;
        const char *bytes;
        QList<qint64> lines;
    } cases[] = {
        {"line feeds", "{\"type\":\"start\"}\n{\"type\":\"quit\"}\n", {1, 2}},
        {"no line feed at the end", "{\"type\":\"start\"}\n{\"type\":\"quit\"}", {1, 2}},
        {"carriage returns", "{\"type\":\"start\"}\r\n\r\n{\"type\":\"quit\"}\r\n", {1, 3}},
        {"blank and white-space lines", "\n  \t\n{\"type\":\"quit\"}\n\n", {3}},
        {"a byte-order mark", "\xef\xbb\xbf{\"type\":\"start\"}\n", {1}},
        {"nothing", "", {}},
    };
    for (const auto &c : cases) {
        const Read result = read(c.bytes);
        EXPECT_EQ(result.lines(), c.lines) << c.name;
        EXPECT_EQ(result.error, "") << c.name;
    }
}

TEST(TranscriptReaderTest, BadLineEndsTheEventsWithItsNumber)
{
    const Read result = read(R"({"type":"start"}

{"type":"nap"}
{"type":"quit"}
)");
    EXPECT_EQ(result.lines(), QList<qint64>{1});
    EXPECT_EQ(result.error, R"(t:3: unknown event type "nap")");
}

TEST(TranscriptReaderTest, LineAtTheLimitIsReadAndOneByteMoreIsRefused)
{
    const QByteArray head = R"({"type":"message","room":"l","nick":"o","text":")";
    const QByteArray tail = R"("})";
    const int limit = maxTranscriptLineBytes;
    // The text is padded until head, padding and tail fill the limit exactly: 48 bytes of head and
    // 2 of tail leave 1048526 letters for 1048576 bytes.
    const QByteArray atLimit = head + QByteArray(limit - head.size() - tail.size(), 'a') + tail;
    ASSERT_EQ(atLimit.size(), limit);
    // The limit counts every byte before the line feed.
    for (const QByteArray &end : {QByteArray("\n"), QByteArray()}) {
        // The line at the limit stands first and last, and the last one is tried with and without
        // a line feed, because the end of the input must neither add a byte to the count nor take
        // one off.
        EXPECT_EQ(read(atLimit + "\n" + atLimit + end).lines(), (QList<qint64>{1, 2}));
        // One more letter goes in between head and padding, so the JSON stays valid and its length
        // of 1048577 bytes is the only thing to refuse.
        const QByteArray over = head + 'a' + atLimit.mid(head.size());
        EXPECT_EQ(read(atLimit + "\n" + over + end).error,
                  "t:2: the line is longer than 1048576 bytes");
    }
}

// The page decides which member a value is read into: the text edit "rooms" fills text, the spin
// box "size" fills number. It also sets the limits that the second reading runs into.
TEST(TranscriptReaderTest, SettingsValuesAreCheckedAgainstTheGivenPage)
{
    const Read good = read(R"({"type":"settings","values":{"rooms":"lobby","size":16}})");
    ASSERT_EQ(good.events.size(), 1) << good.error.toStdString();
    ASSERT_EQ(good.events.first().settings.size(), 2);
    EXPECT_EQ(good.events.first().settings.at(0).text, "lobby");
    EXPECT_EQ(good.events.first().settings.at(1).number, 16);

    // One above the maximum; the message names the key, the value and both limits.
    EXPECT_EQ(read(R"({"type":"settings","values":{"size":17}})").error,
              R"(t:1: settings: key "size": 17 is outside the limits 1 to 16)");
}

// A start registers "sim" only if no protocol line came before it. The join of the first case
// starts the plug-in itself, so "sim" already exists for that very line; in the second case "irc"
// stood before it, so "sim" is never made and naming it is an error. A settings line registers
// nothing, so "sim" may still be named after it.
TEST(TranscriptReaderTest, DefaultProtocolExistsOnlyWhenNoneStoodBeforeTheStart)
{
    static const struct {
        const char *name;
        const char *bytes;
        const char *error;
    } cases[] = {
        {"sim after an implicit start",
         R"({"type":"join","room":"l","nick":"o","status":1,"protocol":"sim"})", ""},
        {"sim beside a protocol of the transcript",
         R"({"type":"protocol","id":"irc","uid":"u"}
{"type":"join","room":"l","nick":"o","status":1,"protocol":"sim"})",
         R"(t:2: protocol "sim" is not registered by this line)"},
        {"sim named before the start",
         R"({"type":"settings","values":{}}
{"type":"signal","source":"s","name":"n","args":[{"plugin":"sim"}]})",
         ""},
        {"a protocol from its own line on",
         R"({"type":"start"}
{"type":"protocol","id":"irc","uid":"u"}
{"type":"status","room":"l","nick":"o","status":0,"protocol":"irc"})",
         ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(read(c.bytes).error, c.error) << c.name;
}

// An absent "protocol" is allowed and an empty one is not, so the reader has to tell the two
// apart. The message points at the place: the member for a message or join, the member and event
// type for a registration, the index as in args[0] for a signal's argument.
TEST(TranscriptReaderTest, EmptyProtocolIdIsRefusedWherePresent)
{
    // An empty id would otherwise read as "not given" and send through the first protocol.
    static const struct {
        const char *name;
        const char *bytes;
        const char *error;
    } cases[] = {
        {"message", R"({"type":"message","room":"l","nick":"o","text":"t","protocol":""})",
         R"(t:1: member "protocol" cannot be empty: a protocol id is never the empty string)"},
        {"join", R"({"type":"join","room":"l","nick":"o","status":1,"protocol":""})",
         R"(t:1: member "protocol" cannot be empty: a protocol id is never the empty string)"},
        {"registration", R"({"type":"protocol","id":"","uid":"u"})",
         R"(t:1: member "id" of a "protocol" event cannot be empty: a protocol id is never the )"
         R"(empty string)"},
        {"account argument", R"({"type":"signal","source":"s","name":"n","args":[{"account":""}]})",
         R"(t:1: args[0]: "account" cannot be empty: a protocol id is never the empty string)"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(read(c.bytes).error, c.error) << c.name;
}

TEST(TranscriptReaderTest, EventsCarryTheContractsDefaults)
{
    const Read result = read(R"({"type":"message","room":"l","nick":"o","text":"t"}
{"type":"message","room":"l","nick":"o","text":"t","size":20,"time":"9:00"}
{"type":"message","room":"l","nick":"o","text":"t","formats":[{"offset":2,"color":"red"},{}]}
{"type":"join","room":"l","nick":"ola","status":2})");
    // Stops the test when an event is missing, since the at() calls below need all four.
    ASSERT_EQ(result.events.size(), 4) << result.error.toStdString();
    // offset, length, color, size, family, flags
    EXPECT_EQ(result.events.at(0).formats,
              (QList<VeskTextFormat>{VeskTextFormat{0, 0, "#000000", 10, "Arial", 0}}));
    // An empty protocol in the event stands for a member that was not given; the reader can rely
    // on that because it refuses an empty id in the transcript.
    EXPECT_EQ(result.events.at(0).protocol, "");
    EXPECT_EQ(result.events.at(0).time, "");
    // A "size" beside the text, without "formats", goes into the one default run: 20 takes the
    // place of 10 and the rest stays.
    EXPECT_EQ(result.events.at(1).formats,
              (QList<VeskTextFormat>{VeskTextFormat{0, 0, "#000000", 20, "Arial", 0}}));
    // The time is kept as the text that was given; "9:00" is not turned into a full date.
    EXPECT_EQ(result.events.at(1).time, "9:00");
    // Defaults are filled in for each run by itself. The first run names offset and color and gets
    // the other four, and the empty object becomes a complete default run instead of being
    // dropped.
    EXPECT_EQ(result.events.at(2).formats,
              (QList<VeskTextFormat>{VeskTextFormat{2, 0, "red", 10, "Arial", 0},
                                     VeskTextFormat{0, 0, "#000000", 10, "Arial", 0}}));
    // A join without an "id" takes the nick as its member id.
    EXPECT_EQ(result.events.at(3).memberId, "ola");
}

TEST(TranscriptReaderTest, TextsKeepEveryCharacter)
{
    // U+FEFF inside a string is a character of the room name, unlike the byte-order mark before a
    // line, and the NUL must not cut the nick short.
    const Read result = read(
        R"({"type":"message","room":"\ufeffcafe","nick":"o\u0000la","text":"a\u00e9\ud83d\ude00"})");
    ASSERT_EQ(result.events.size(), 1) << result.error.toStdString();
    EXPECT_EQ(result.events.at(0).room, QString(QChar(0xfeff)) + "cafe");
    // Built in pieces because a literal with a NUL in it would end at the NUL when made into a
    // QString.
    EXPECT_EQ(result.events.at(0).nick, QString("o") + QChar(0) + "la");
    EXPECT_EQ(result.events.at(0).text, QString("a") + QChar(0xe9) + QChar(0xd83d) + QChar(0xde00));
}

// Every member of an event, one per line, for comparing two readings.
QString dump(const RoomEvent &event)
{
    // The order is fixed and empty members keep their place, so two events give equal text only if
    // the listed members agree one by one.
    QStringList parts{QString::number(int(event.type)),
                      QString::number(event.line),
                      event.protocol,
                      event.uid,
                      event.room,
                      event.nick,
                      event.text,
                      event.time,
                      event.memberId,
                      QString::number(event.status),
                      event.source,
                      event.signal};
    // Shared by a message's own runs and those of a signal argument, so a run reads the same
    // wherever it hangs.
    const auto addRuns = [&](const QList<VeskTextFormat> &runs) {
        for (const VeskTextFormat &run : runs)
            parts << QString("run %1 %2 %3 %4 %5 %6")
                         .arg(run.offset)
                         .arg(run.length)
                         .arg(run.color)
                         .arg(run.fontSize)
                         .arg(run.fontFamily)
                         .arg(run.flags);
    };
    addRuns(event.formats);
    for (const SettingValue &value : event.settings)
        parts << QString("setting %1 %2 %3 %4 %5")
                     .arg(value.key)
                     .arg(int(value.kind))
                     .arg(value.text)
                     .arg(value.checked)
                     .arg(value.number);
    // The runs follow directly on the argument they belong to, so a run that moved to another
    // argument changes the text.
    for (const SignalArgument &argument : event.arguments) {
        parts << QString("argument %1 %2 %3")
                     .arg(int(argument.kind))
                     .arg(argument.text)
                     .arg(argument.integer);
        addRuns(argument.formats);
    }
    return parts.join('\n');
}

// The replay reads the copy that the check kept with what only an unchecked line can
// get wrong left out: every event must come out of it exactly as from the first reading.
TEST(TranscriptReaderTest, CheckedLinesAreReadAsTheFirstReadingReadThem)
{
    // The lines vary what a second reading could lose: members in another order, "uid" ahead of
    // "type", a byte-order mark in mid-transcript, escapes, absent and present optional members
    // and each kind of signal argument. There are 14 lines, one of them blank, hence 13 events.
    // The two protocol lines come first because later lines name "jab" and "sim".
    const QByteArray transcript =
        R"({"type":"protocol","id":"jab","uid":"me@x"}
{"uid":"you","type":"protocol","id":"sim"}

{"type":"settings","values":{"rooms":"lobby","size":12}}
{"type":"message","room":"l","nick":"o","text":"t"}
)"
        "\xef\xbb\xbf"
        R"({"type":"message","protocol":"sim","time":"9:00","size":20,"room":"\ufeffl","nick":"o\u0000","text":"a\ud83d\ude00"}
{"type":"message","room":"l","nick":"o","text":"t","formats":[{"offset":2,"color":"red"},{"flags":1,"family":"Sans","size":9,"length":4}]}
{"type":"join","room":"l","nick":"ola","status":2,"id":"ola@x","protocol":"jab"}
{"type":"join","room":"l","nick":"ela","status":0}
{"type":"status","room":"l","nick":"ola","status":1}
{"type":"signal","source":"s","name":"n","args":[null,"x",7,{"account":"jab"},{"plugin":"sim"},{"formats":[{"size":3}]}]}
{"type":"quit"}
{"type":"unload"}
{"type":"start"})";
    const Read first = read(transcript);
    // Without this, two readings that both broke off at the same bad line would compare as equal.
    ASSERT_EQ(first.error, "");
    ASSERT_EQ(first.events.size(), 13);
    const Read again = read(transcript, Lines::CheckedBefore);
    EXPECT_EQ(again.error, "");
    ASSERT_EQ(again.events.size(), first.events.size());
    for (int i = 0; i < first.events.size(); ++i)
        EXPECT_EQ(dump(again.events.at(i)), dump(first.events.at(i))) << "event " << i;
}

// What a recording writes is read back exactly, whatever the strings hold: lone
// surrogates (which UTF-8 cannot carry), control characters, NUL, the stand-in U+FFFF
// of the reader's own, escapes that only look like surrogates.
TEST(TranscriptWriterTest, EveryEventIsReadBackAsItWasWritten)
{
    // Among these, U+DBFF U+DBFF U+DFFF is a lone surrogate followed by a pair (U+10FFFF), so
    // pairing must not start at the first unit. U+FFFF before the letters "d800" must stay those
    // five characters, apart from the real U+D800 behind them. The last text is empty.
    const QString hostile[] = {
        QString("a") + QChar(0xd800) + "b",
        QString(QChar(0xdc00)),
        QString(QChar(0xdbff)) + QChar(0xdbff) + QChar(0xdfff),
        QString(QChar(0xffff)) + "d800" + QChar(0xd800),
        QString(QChar(0xffff)) + QChar(0xffff),
        QString("\\ud800 \\\\ \"quoted\"\n\t\r") + QChar(0) + QChar(0x1f) + QChar(0x7f),
        QString("o") + QChar(0x2060) + "la " + QChar(0xd83d) + QChar(0xde00),
        QString(),
    };
    for (const QString &text : hostile) {
        QList<RoomEvent> events;
        RoomEvent protocol;
        protocol.type = RoomEvent::Type::Protocol;
        protocol.protocol = "xmpp";
        // The suffix keeps the uid from being empty when the text is.
        protocol.uid = text + "uid";
        events << protocol;
        RoomEvent message;
        message.type = RoomEvent::Type::Message;
        message.room = text + "@conf";
        message.nick = text;
        message.text = text;
        message.time = "2026-05-04T18:02:11Z";
        VeskTextFormat run = defaultFormatRun(13);
        run.fontFamily = text;
        message.formats = {run, defaultFormatRun(1000000)};
        events << message;
        RoomEvent join;
        join.type = RoomEvent::Type::Join;
        join.room = "r";
        join.nick = text;
        // Differs from the nick on purpose: if the id were lost, the reader would fall back to the
        // nick and the comparison would show it.
        join.memberId = text + "@x";
        join.status = 6;
        events << join;
        RoomEvent status = join;
        status.type = RoomEvent::Type::Status;
        // The copy brings the join's member id along, but a status is expected to come back
        // without one.
        status.memberId.clear();
        status.status = 0;
        events << status;
        RoomEvent settings = settingsEvent(settingsPage());
        settings.settings.first().text = text;
        events << settings << hostStep(RoomEvent::Type::Quit);

        QByteArray transcript;
        // transcriptLine() gives no line end, so it is added here; without it all the events would
        // run together on one line.
        for (const RoomEvent &event : events)
            transcript += transcriptLine(event, "2026-05-04T18:02:12.345Z") + "\n";
        const Read again = read(transcript);
        ASSERT_EQ(again.error, "") << transcript.toStdString();
        ASSERT_EQ(again.events.size(), events.size()) << transcript.toStdString();
        for (int i = 0; i < events.size(); ++i) {
            RoomEvent expected = events.at(i);
            expected.line = i + 1;
            expected.hostStep = false;
            if (expected.type != RoomEvent::Type::Message)
                expected.time = "2026-05-04T18:02:12.345Z";
            EXPECT_EQ(dump(again.events.at(i)), dump(expected)) << transcript.toStdString();
        }
    }
}

// Lines written by hand: a lone surrogate escape is a character of its own, a pair is
// one character, and neither changes what else the line says.
TEST(TranscriptReaderTest, EscapedLoneSurrogatesAreKept)
{
    static const struct {
        const char *nick;
        QString read;
    } cases[] = {
        {R"(\ud800)", QString(QChar(0xd800))},
        {R"(a\uDC00b)", QString("a") + QChar(0xdc00) + "b"},
        {R"(\ud83d\ude00)", QString(QChar(0xd83d)) + QChar(0xde00)},
        {R"(\ude00\ud83d)", QString(QChar(0xde00)) + QChar(0xd83d)},
        {R"(\\ud800)", QString("\\ud800")},
        {R"(\uffff\ud800)", QString(QChar(0xffff)) + QChar(0xd800)},
        {"\xef\xbf\xbf"
         R"(\udfff)",
         QString(QChar(0xffff)) + QChar(0xdfff)},
    };
    for (const auto &c : cases) {
        const Read result =
            read(QByteArray(R"({"type":"join","room":"l","status":0,"nick":")") + c.nick + R"("})");
        ASSERT_EQ(result.events.size(), 1) << c.nick << ": " << result.error.toStdString();
        EXPECT_EQ(result.events.first().nick, c.read) << c.nick;
        // No "id" is given, so the member id comes from the nick and must hold the same
        // surrogates.
        EXPECT_EQ(result.events.first().memberId, c.read) << c.nick;
    }
    // Accepting a lone surrogate must not let other faults on the line through: \q is still no
    // JSON escape.
    EXPECT_EQ(read(R"({"type":"join","room":"l","status":0,"nick":"\ud800\q"})").error,
              R"(t:1: invalid JSON: a string holds an unknown escape such as \a, or a lone )"
              R"(surrogate such as \ud800)");
}

} // namespace
