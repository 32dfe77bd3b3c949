// The transcript reader on bytes, as fuzzers and tests call it without a plug-in: line
// numbers, line ends, the events up to a bad line, and the protocols known by each line.

#include "tests/support/qt_printers.h"

#include "host/transcript_reader.h"

#include <gtest/gtest.h>

namespace {

// The page that settings lines are checked against: a text field under the key "rooms" and a
// number under "size", whose upper limit 16 is given before its lower limit 1.
QList<VeskField> settingsPage()
{
    return {VeskField::textEdit("Rooms", "rooms", "", ""),
            VeskField::spinBox("Size", "size", 16, 1, 8, "", "")};
}

// The parts of a result that the line tests compare: the line of each event read, and an errorLine
// that stays 0 when no line was bad.
struct Read {
    QList<int> lines;
    int errorLine;
    QString error;
};

Read read(const QByteArray &bytes)
{
    const TranscriptRead result = readTranscript(bytes, settingsPage());
    Read summary{{}, result.errorLine, result.error};
    for (const TranscriptEvent &event : result.events)
        summary.lines << event.line;
    return summary;
}

TEST(TranscriptReaderTest, LinesAreNumberedWhateverTheirEnds)
{
    static const struct {
        const char *name;
        const char *bytes;
        QList<int> lines;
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
        EXPECT_EQ(result.lines, c.lines) << c.name;
        EXPECT_EQ(result.errorLine, 0) << c.name << ": " << result.error.toStdString();
    }
}

TEST(TranscriptReaderTest, BadLineEndsTheEventsWithItsNumber)
{
    const Read result = read("{\"type\":\"start\"}\n\n{\"type\":\"nap\"}\n{\"type\":\"quit\"}\n");
    EXPECT_EQ(result.lines, QList<int>{1});
    EXPECT_EQ(result.errorLine, 3);
    EXPECT_EQ(result.error, "unknown event type \"nap\"");
}

TEST(TranscriptReaderTest, SettingsValuesAreCheckedAgainstTheGivenPage)
{
    const TranscriptRead good = readTranscript(
        R"({"type":"settings","values":{"rooms":"lobby","size":16}})", settingsPage());
    // Fatal, as are the checks of the sizes next, because first() and at() must not be called on a
    // list that is too short.
    ASSERT_EQ(good.events.size(), 1);
    ASSERT_EQ(good.events.first().settings.size(), 2);
    EXPECT_EQ(good.events.first().settings.at(0).text, "lobby");
    EXPECT_EQ(good.events.first().settings.at(1).number, 16);

    const TranscriptRead bad =
        readTranscript(R"({"type":"settings","values":{"size":17}})", settingsPage());
    // One above the upper limit of settingsPage(), while the 16 accepted above shows that the
    // limit itself is still allowed. The message names the key and both limits.
    EXPECT_EQ(bad.error, R"(settings: key "size": 17 is outside the limits 1 to 16)");
}

TEST(TranscriptReaderTest, DefaultProtocolExistsOnlyWhenNoneStoodBeforeTheStart)
{
    static const struct {
        const char *name;
        const char *bytes;
        int errorLine;
    } cases[] = {
        {"sim after an implicit start",
         R"({"type":"join","room":"l","nick":"o","status":1,"protocol":"sim"})", 0},
        {"sim beside a protocol of the transcript",
         "{\"type\":\"protocol\",\"id\":\"irc\",\"uid\":\"u\"}\n"
         R"({"type":"join","room":"l","nick":"o","status":1,"protocol":"sim"})",
         2},
        {"sim named before the start",
         "{\"type\":\"settings\",\"values\":{}}\n"
         R"({"type":"signal","source":"s","name":"n","args":[{"plugin":"sim"}]})",
         0},
        {"a protocol from its own line on",
         "{\"type\":\"start\"}\n{\"type\":\"protocol\",\"id\":\"irc\",\"uid\":\"u\"}\n"
         R"({"type":"status","room":"l","nick":"o","status":0,"protocol":"irc"})",
         0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(read(c.bytes).errorLine, c.errorLine) << c.name;
}

TEST(TranscriptReaderTest, EventsCarryTheirDefaults)
{
    // The raw literal holds real line breaks, so these are four lines of a transcript and give
    // four events.
    const TranscriptRead result = readTranscript(
        R"({"type":"message","room":"l","nick":"o","text":"t"}
{"type":"message","room":"l","nick":"o","text":"t","size":20,"time":"9:00"}
{"type":"message","room":"l","nick":"o","text":"t","formats":[{"offset":2,"color":"red"}]}
{"type":"join","room":"l","nick":"ola","status":2})",
        settingsPage());
    ASSERT_EQ(result.events.size(), 4) << result.error.toStdString();
    // The expected run, changed step by step. Whole runs are compared, so what a line does not
    // name must keep its default: "size" changes just the font size of the one run.
    VeskTextFormat run = defaultFormatRun();
    EXPECT_EQ(result.events.at(0).formats, QList<VeskTextFormat>{run});
    EXPECT_EQ(result.events.at(0).protocol, "");
    run.fontSize = 20;
    EXPECT_EQ(result.events.at(1).formats, QList<VeskTextFormat>{run});
    EXPECT_EQ(result.events.at(1).time, "9:00");
    // Set back first, or the font size 20 of the second message would be expected in the third as
    // well.
    run = defaultFormatRun();
    run.offset = 2;
    run.color = "red";
    EXPECT_EQ(result.events.at(2).formats, QList<VeskTextFormat>{run});
    // The join line names no member id, so the nick takes its place.
    EXPECT_EQ(result.events.at(3).memberId, "ola");
}

} // namespace
