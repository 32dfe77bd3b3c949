// How vesk-host prints the calls a plug-in makes: the JSON Lines objects with their
// member order and escapes, the kick read back from a stanza, the lines for a person and
// the summary's counts.

#include "tests/support/qt_printers.h"

#include "host/io/one_line.h"
#include "host/session/call_output.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <cstdio>

namespace {

// Writes calls through a CallOutput into a temporary file and compares what arrives there.
// message() and xml() build the calls a plug-in could make, the Console of the fixture carries the
// output to the file, and written() reads it back as lines. The same calls are tried as JSON Lines
// and as text for a person, since the two escape and describe them differently. A stanza in the
// shape of `kick` is recognised and counted apart from other XML. The listener test makes its own
// stream and console, because it starts afresh for each setting.
class CallOutputTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp() keeps the test body from running, so no test writes to a file
    // that could not be made.
    void SetUp() override { ASSERT_NE(m_stream, nullptr); }
    void TearDown() override { std::fclose(m_stream); }

    // Only the account comes from the fixture's protocol; the protocol id in the output is
    // whatever a test passes to write().
    VeskProtocolCall message(const QString &room, const QString &text,
                             const QList<VeskTextFormat> &formats)
    {
        VeskProtocolCall call;
        call.kind = VeskProtocolCall::Kind::ConferenceMessage;
        call.account = m_protocol.account();
        call.roomId = room;
        call.text = text;
        call.formats = formats;
        return call;
    }

    VeskProtocolCall xml(const QString &content)
    {
        VeskProtocolCall call;
        call.kind = VeskProtocolCall::Kind::Xml;
        call.account = m_protocol.account();
        call.xml = content;
        return call;
    }

    // Everything written to the stream so far.
    QStringList written()
    {
        // The console may still hold text, so it is flushed before the file is read. Reading
        // starts at the beginning each time and returns all the lines, not just the new ones.
        m_console.flush();
        std::rewind(m_stream);
        QByteArray bytes;
        char chunk[4096];
        size_t count = 0;
        while ((count = std::fread(chunk, 1, sizeof chunk, m_stream)) > 0)
            bytes.append(chunk, static_cast<int>(count));
        QStringList lines = QString::fromUtf8(bytes).split('\n');
        // Each line ends in a line feed, so the split leaves an empty piece at the end: "a\nb\n"
        // gives "a", "b" and "". With nothing written that piece is the only one, and the list
        // comes back empty.
        lines.removeLast();
        return lines;
    }

    // Must stay ahead of m_console: members are initialised in the order of their declaration, and
    // the console is given this stream.
    std::FILE *m_stream = std::tmpfile();
    Console m_console{m_stream, stderr};
    VeskSimProtocol m_protocol{"sim", "me"};
};

VeskTextFormat run(int offset, int length, const char *color, int size, const char *family,
                   int flags)
{
    VeskTextFormat format;
    format.offset = offset;
    format.length = length;
    format.color = color;
    format.fontSize = size;
    format.fontFamily = family;
    format.flags = flags;
    return format;
}

// The kick is read from here as follows: the room from "to" of the outer element, the reason from
// "rs", the seconds from "ex" and the nick from "i". Quotes, ampersand and angle brackets stand as
// entities, to show that they are decoded in the kick and left alone in the raw XML.
const char kick[] =
    R"(<p to="lobby"><x><i rs="Kestrix - &quot;ola&quot; - no links &amp; &lt;spam&gt;" ex="300" i="o&quot;la" a="4"/></x></p>)";

TEST_F(CallOutputTest, JsonlMessageHoldsTheMembersInContractOrder)
{
    CallOutput output(CallOutput::Format::Jsonl, m_console);
    output.setLine(5);
    output.write("sim",
                 message("lobby", "say \"hi\"\\ \n\x01 żółw",
                         {run(0, 0, "#000000", 8, "Arial", 1), run(2, 3, "red", 12, "Tahoma", 0)}));
    const QStringList lines = written();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines.first(),
              R"({"line":5,"protocol":"sim","account":"me","action":"message","room":"lobby",)"
              R"("text":"say \"hi\"\\ \n\u0001 żółw","formats":[)"
              R"({"offset":0,"length":0,"color":"#000000","size":8,"family":"Arial","flags":1},)"
              R"({"offset":2,"length":3,"color":"red","size":12,"family":"Tahoma","flags":0}]})");
    // Comparing bytes fixes the format; parsing them shows that a JSON reader gets the plug-in's
    // text back.
    const QJsonObject parsed = QJsonDocument::fromJson(lines.first().toUtf8()).object();
    EXPECT_EQ(parsed.value("text").toString(), "say \"hi\"\\ \n\x01 żółw");
}

TEST_F(CallOutputTest, JsonlKickIsReadBackFromTheStanza)
{
    CallOutput output(CallOutput::Format::Jsonl, m_console);
    output.setLine(6);
    output.write("sim", xml(kick));
    output.setLine(7);
    // A presence is no kick, so its line ends after "xml" without a "kick" member. The other
    // protocol id shows that the id follows each write().
    output.write("irc", xml("<presence to=\"lobby\"/>"));
    const QStringList lines = written();
    ASSERT_EQ(lines.size(), 2);
    const QJsonObject first = QJsonDocument::fromJson(lines.at(0).toUtf8()).object();
    // Start and end are compared apart: the stanza is repeated in full in between and is checked
    // through the parser below. The seconds stay a string, "300", as in the attribute.
    EXPECT_TRUE(lines.at(0).startsWith(
        R"({"line":6,"protocol":"sim","account":"me","action":"xml","xml":"<p to=\"lobby\">)"))
        << lines.at(0).toStdString();
    EXPECT_TRUE(lines.at(0).endsWith(
        R"(,"kick":{"room":"lobby","nick":"o\"la","seconds":"300","reason":"Kestrix - \"ola\" - no links & <spam>"}})"))
        << lines.at(0).toStdString();
    EXPECT_EQ(first.value("xml").toString(), kick);
    EXPECT_EQ(
        lines.at(1),
        R"({"line":7,"protocol":"irc","account":"me","action":"xml","xml":"<presence to=\"lobby\"/>"})");
}

TEST_F(CallOutputTest, LoneSurrogateIsEscapedAndAPairIsWrittenAsUtf8)
{
    // U+D800 alone, then U+1F600 as its pair.
    const QString room = QString("a") + QChar(0xd800) + "b" + QChar(0xd83d) + QChar(0xde00);
    // XML allows no lone surrogate, so the stanza with this nick cannot be read as a kick. It is
    // printed as plain XML in both formats, with the surrogate escaped and nothing dropped.
    const QString nick = QString(QChar(0xdfff)) + "?";
    const QString stanza =
        "<p to=\"r\"><x><i rs=\"w\" ex=\"0\" i=\"" + nick + "\" a=\"4\"/></x></p>";
    // Both outputs share one console, so their lines follow each other in the order of the writes.
    // No line was set on either, hence the 0.
    CallOutput jsonl(CallOutput::Format::Jsonl, m_console);
    jsonl.write("sim", message(room, "t", {}));
    jsonl.write("sim", xml(stanza));
    CallOutput text(CallOutput::Format::Text, m_console);
    text.write("sim", message(room, "t", {}));
    text.write("sim", xml(stanza));
    EXPECT_EQ(
        written(),
        (QStringList{
            R"({"line":0,"protocol":"sim","account":"me","action":"message","room":"a\ud800b😀","text":"t","formats":[]})",
            R"({"line":0,"protocol":"sim","account":"me","action":"xml","xml":"<p to=\"r\"><x><i rs=\"w\" ex=\"0\" i=\"\udfff?\" a=\"4\"/></x></p>"})",
            R"(line 0: sim/me writes to a\ud800b😀: t  (no format runs))",
            R"(line 0: sim/me sends XML: <p to="r"><x><i rs="w" ex="0" i="\udfff?" a="4"/></x></p>)",
        }));
}

// C1 controls (U+0080 to U+009F) have no glyph and DEL none either: a call line shows
// them as escapes, as an explained event's heading and log lines do; letters stay.
TEST_F(CallOutputTest, TextEscapesDelAndC1ControlsAndKeepsLetters)
{
    // U+00A0 comes right after the last C1 control, U+009F, and has to stay as it is; it marks
    // where the escaping ends.
    const QString text = QString("next") + QChar(0x85) + "line" + QChar(0x7f) + QChar(0x9f) + " " +
                         QChar(0xa0) + QString::fromUtf8("é ż");
    CallOutput output(CallOutput::Format::Text, m_console);
    output.write("sim", message("lobby", text, {}));
    // The same text as the reason of a kick, as that goes through the decoded stanza before it is
    // shown. With "ex" at 0 the line says nothing of a ban.
    output.write("sim",
                 xml("<p to=\"r\"><x><i rs=\"" + text + "\" ex=\"0\" i=\"ola\" a=\"4\"/></x></p>"));
    const QString shown = QString::fromUtf8("next\\x85line\\x7f\\x9f \u00a0é ż");
    EXPECT_EQ(written(),
              (QStringList{"line 0: sim/me writes to lobby: " + shown + "  (no format runs)",
                           "line 0: sim/me kicks ola from r: " + shown}));
    // Ties the call lines to the shared function, so both keep the same escapes.
    EXPECT_EQ(shownOnOneLine(text), shown);
}

// Whether the first escape stands first, in the middle, last or nowhere, the text
// around it is kept whole.
TEST(ShownOnOneLineTest, EscapesWhereverTheyStandAndKeepsTheRest)
{
    static const struct {
        QString text;
        QString shown;
    } cases[] = {
        {"", ""},
        {"plain words", "plain words"},
        {"\\start", "\\\\start"},
        {"mid\ndle", "mid\\ndle"},
        {"end\t", "end\\t"},
        {QString("pair ") + QChar(0xd83d) + QChar(0xde00) + " kept",
         QString("pair ") + QChar(0xd83d) + QChar(0xde00) + " kept"},
        {QString("lone ") + QChar(0xdc00), "lone \\udc00"},
        {QString("a") + QChar(0x7f) + "b\rc" + QChar(0x01), "a\\x7fb\\rc\\x01"},
        // A nick that turns the rest of the line around, or hides a letter in a word.
        {QString("ola") + QChar(0x202e) + "lmth.exe", "ola\\u202elmth.exe"},
        {QString("isolate") + QChar(0x2067) + "x" + QChar(0x2069), "isolate\\u2067x\\u2069"},
        {QString("zero") + QChar(0x200b) + "width" + QChar(0xfeff), "zero\\u200bwidth\\ufeff"},
        {QString("line") + QChar(0x2028) + "break" + QChar(0x2029), "line\\u2028break\\u2029"},
        // A tag character lies beyond the first plane: escaped as the pair's code point.
        {QString("tag") + QChar(0xdb40) + QChar(0xdc41), "tag\\U000e0041"},
        {QString::fromUtf8("soft\u00adhyphen ż"), "soft\\u00adhyphen ż"},
        {QString("none") + QChar(0xffff) + QChar(0xfdd0), "none\\uffff\\ufdd0"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(shownOnOneLine(c.text), c.shown) << c.text.toStdString();
}

TEST_F(CallOutputTest, TextShowsOneLinePerCallAndCountsThem)
{
    CallOutput output(CallOutput::Format::Text, m_console);
    output.setLine(3);
    output.write("sim", message("lobby", "two\nlines", {run(0, 0, "#000000", 8, "Arial", 1)}));
    output.write("sim", message("lobby", "plain", {}));
    // Holds a typed backslash with an n and a real line feed; the first is shown as \\n, the
    // second as \n.
    output.write("sim", message("lobby", "typed \\n, real \n", {}));
    output.setLine(4);
    output.write("sim", xml(kick));
    // Zero seconds means no ban, so "banned for" is left out, unlike the 300 s of the kick before
    // it.
    output.write("sim", xml(R"(<p to="hall"><x><i rs="bye" ex="0" i="ola" a="4"/></x></p>)"));
    output.write("sim", xml("<presence/>"));
    output.setTime("12:00 %1");
    // A run with offset and length 0 is described without a position; the others say where they
    // lie, as in "at 2+3". Empty color and family leave their places blank between the commas, so
    // the order of the parts still holds.
    output.write("sim", message("%2 room", "%1 text",
                                {run(0, 0, "#000000", 8, "Arial", 1),
                                 run(2, 3, "red\n", 12, "Tahoma %1", 0), run(0, 7, "", 9, "", 2)}));
    EXPECT_EQ(
        written(),
        (QStringList{
            R"(line 3: sim/me writes to lobby: two\nlines  (size 8, Arial, #000000, flags 1))",
            "line 3: sim/me writes to lobby: plain  (no format runs)",
            R"(line 3: sim/me writes to lobby: typed \\n, real \n  (no format runs))",
            R"(line 4: sim/me kicks o"la from lobby, banned for 300 s: Kestrix - "ola" - no links & <spam>)",
            "line 4: sim/me kicks ola from hall: bye",
            "line 4: sim/me sends XML: <presence/>",
            R"(12:00 %1: sim/me writes to %2 room: %1 text  (size 8, Arial, #000000, flags 1; )"
            R"(at 2+3, size 12, Tahoma %1, red\n, flags 0; at 0+7, size 9, , , flags 2))",
        }));
    // The 10 is simply handed in, while the other numbers count the seven calls above: four
    // messages, two kicks and one other stanza.
    EXPECT_EQ(output.summary(10), "events replayed: 10, replies and warnings written: 4, kicks "
                                  "sent: 2, other stanzas sent: 1");
}

TEST_F(CallOutputTest, ListenerGetsEachCallAsPrintedAndBlocksKeepTheirPlace)
{
    // The second round has the calls heard but not printed. The listener must get the same in
    // both.
    for (const bool printCalls : {true, false}) {
        std::FILE *stream = std::tmpfile();
        ASSERT_NE(stream, nullptr);
        Console console(stream, stderr);
        CallOutput output(CallOutput::Format::Jsonl, console);
        QList<PrintedCall> heard;
        // Collects the calls as they are written; the list is checked before the console is
        // flushed, so hearing a call does not depend on its output.
        output.setCallListener([&heard](const PrintedCall &call) { heard << call; }, printCalls);
        output.setLine(2);
        output.write("sim", message("lobby", "hi", {}));
        // Put between two calls to show that a block is printed in its turn, and also when the
        // calls themselves are not.
        output.writeBlock("block\n");
        output.write("sim", xml(kick));
        ASSERT_EQ(heard.size(), 2);
        // The text the listener gets is the printed line without its line feed, which is why the
        // expected output below adds one.
        EXPECT_EQ(heard.at(0).printed, R"({"line":2,"protocol":"sim","account":"me",)"
                                       R"("action":"message","room":"lobby","text":"hi",)"
                                       R"("formats":[]})");
        EXPECT_FALSE(heard.at(0).isKick);
        EXPECT_TRUE(heard.at(1).isKick);
        // The nick is the decoded one, with a real quote instead of the entity.
        EXPECT_EQ(heard.at(1).kick.nick, "o\"la");
        EXPECT_EQ(heard.at(1).protocolId, "sim");

        EXPECT_TRUE(console.flush());
        std::rewind(stream);
        QByteArray bytes(4096, '\0');
        // One read of up to 4096 bytes takes in the few lines written here; the array is then cut
        // to what was read, so no padding gets into the comparison.
        bytes.resize(static_cast<int>(std::fread(bytes.data(), 1, 4096, stream)));
        std::fclose(stream);
        const QByteArray printed =
            printCalls ? heard.at(0).printed + "\nblock\n" + heard.at(1).printed + "\n"
                       : QByteArray("block\n");
        EXPECT_EQ(bytes, printed) << "printCalls " << printCalls;
        // Counted for the one-line summary either way.
        EXPECT_EQ(output.summary(1),
                  "events replayed: 1, replies and warnings written: 1, kicks sent: 1");
    }
}

} // namespace
