// How vesk-host prints the calls a plug-in makes: the JSON Lines objects with their
// member order and escapes, the kick read back from a stanza, the lines for a person and
// the summary's counts.

#include "tests/support/qt_printers.h"

#include "host/call_output.h"
#include "host/kick_stanza.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <cstdio>

namespace {

// Each test lets a CallOutput write into a temporary file and reads the whole file back through
// written(). The calls are built by hand, so no plug-in takes part.
class CallOutputTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NE(m_stream, nullptr); }
    // The stream belongs to the fixture. The outputs are local to the test bodies and gone by now,
    // and closing a std::tmpfile() stream also deletes its file.
    void TearDown() override { std::fclose(m_stream); }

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

    // The room is left unset, so the room shown for a kick can come only from the stanza itself.
    VeskProtocolCall xml(const QString &content)
    {
        VeskProtocolCall call;
        call.kind = VeskProtocolCall::Kind::Xml;
        call.account = m_protocol.account();
        call.xml = content;
        return call;
    }

    // Everything written to the stream so far.
    QStringList written(CallOutput &output)
    {
        // The output is flushed first, so that lines it may still hold reach the file. The rewind
        // then does two jobs: it goes back to the start, and C requires such a call between
        // writing to a stream and reading from it.
        output.flush();
        std::rewind(m_stream);
        QByteArray bytes;
        char chunk[4096];
        size_t count = 0;
        // The bytes are gathered in full before they are decoded, so a UTF-8 character cut by the
        // end of a chunk stays whole.
        while ((count = std::fread(chunk, 1, sizeof chunk, m_stream)) > 0)
            bytes.append(chunk, static_cast<int>(count));
        QStringList lines = QString::fromUtf8(bytes).split('\n');
        // Output lines end in a line feed, so the split leaves an empty piece at the end: "a\nb\n"
        // gives "a", "b" and "".
        lines.removeLast();
        return lines;
    }

    std::FILE *m_stream = std::tmpfile();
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

// Written as it is sent, with its entities in place; read back, the nick is o"la and the reason
// holds plain quotes, '&' and angle brackets.
const char kick[] =
    R"(<p to="lobby"><x><i rs="Kestrix - &quot;ola&quot; - no links &amp; &lt;spam&gt;" ex="300" i="o&quot;la" a="4"/></x></p>)";

TEST_F(CallOutputTest, JsonlMessageHoldsTheMembersInContractOrder)
{
    CallOutput output(CallOutput::Format::Jsonl, m_stream);
    output.setLine(5);
    // The space after \x01 matters: a hex escape in C++ runs on for as long as hex digits follow.
    output.write("sim",
                 message("lobby", "say \"hi\"\\ \n\x01 żółw",
                         {run(0, 0, "#000000", 8, "Arial", 1), run(2, 3, "red", 12, "Tahoma", 0)}));
    const QStringList lines = written(output);
    ASSERT_EQ(lines.size(), 1);
    // Compared as text, because QJsonObject sorts its keys and a parsed object could not show the
    // order of the members.
    EXPECT_EQ(lines.first(),
              R"({"line":5,"protocol":"sim","account":"me","action":"message","room":"lobby",)"
              R"("text":"say \"hi\"\\ \n\u0001 żółw","formats":[)"
              R"({"offset":0,"length":0,"color":"#000000","size":8,"family":"Arial","flags":1},)"
              R"({"offset":2,"length":3,"color":"red","size":12,"family":"Tahoma","flags":0}]})");
    // Parsing the line again shows that the escapes are valid JSON and give back the original
    // text.
    const QJsonObject parsed = QJsonDocument::fromJson(lines.first().toUtf8()).object();
    EXPECT_EQ(parsed.value("text").toString(), "say \"hi\"\\ \n\x01 żółw");
}

TEST_F(CallOutputTest, JsonlKickIsReadBackFromTheStanza)
{
    CallOutput output(CallOutput::Format::Jsonl, m_stream);
    output.setLine(6);
    output.write("sim", xml(kick));
    output.setLine(7);
    // The account stays "me" while the protocol becomes "irc": the name printed is the one passed
    // to write(), not one taken from the call.
    output.write("irc", xml("<presence to=\"lobby\"/>"));
    const QStringList lines = written(output);
    ASSERT_EQ(lines.size(), 2);
    const QJsonObject first = QJsonDocument::fromJson(lines.at(0).toUtf8()).object();
    EXPECT_TRUE(lines.at(0).startsWith(
        R"({"line":6,"protocol":"sim","account":"me","action":"xml","xml":"<p to=\"lobby\">)"))
        << lines.at(0).toStdString();
    EXPECT_TRUE(lines.at(0).endsWith(
        R"(,"kick":{"room":"lobby","nick":"o\"la","seconds":"300","reason":"Kestrix - \"ola\" - no links & <spam>"}})"))
        << lines.at(0).toStdString();
    EXPECT_EQ(first.value("xml").toString(), kick);
    // XML that is not a kick is printed without a "kick" member, rather than with an empty one.
    EXPECT_EQ(
        lines.at(1),
        R"({"line":7,"protocol":"irc","account":"me","action":"xml","xml":"<presence to=\"lobby\"/>"})");
}

TEST_F(CallOutputTest, TextShowsOneLinePerCallAndCountsThem)
{
    CallOutput output(CallOutput::Format::Text, m_stream);
    output.setLine(3);
    output.write("sim", message("lobby", "two\nlines", {run(0, 0, "#000000", 8, "Arial", 1)}));
    output.write("sim", message("lobby", "plain", {}));
    output.setLine(4);
    output.write("sim", xml(kick));
    output.write("sim", xml(R"(<p to="hall"><x><i rs="bye" ex="0" i="ola" a="4"/></x></p>)"));
    output.write("sim", xml("<presence/>"));
    // A line feed in a message is shown as a backslash and an n, which keeps one call on one line.
    // A kick with ex="0" leaves out the words about the ban.
    EXPECT_EQ(
        written(output),
        (QStringList{
            R"(line 3: sim/me writes to lobby: two\nlines  (size 8, Arial, #000000, flags 1))",
            "line 3: sim/me writes to lobby: plain  (no format runs)",
            R"(line 4: sim/me kicks o"la from lobby, banned for 300 s: Kestrix - "ola" - no links & <spam>)",
            "line 4: sim/me kicks ola from hall: bye",
            "line 4: sim/me sends XML: <presence/>",
        }));
    // The number of events is handed in by the caller; the other three are counted from the
    // writes, here 2 + 2 + 1 for the five calls.
    EXPECT_EQ(output.summary(9), "events replayed: 9, replies and warnings written: 2, kicks "
                                 "sent: 2, other stanzas sent: 1");
}

// The room, nick, reason and ban time must all be there, in one item with no text around it but
// white space. The "a" attribute is not needed, as the second case shows, so its absence is not
// what rules out the later ones.
TEST(KickStanzaTest, OnlyTheKickShapeIsReadAsAKick)
{
    static const struct {
        const char *name;
        const char *xml;
        bool isKick;
    } cases[] = {
        {"the plug-in's stanza", R"(<p to="r"><x><i rs="why" ex="60" i="ola" a="4"/></x></p>)",
         true},
        {"white space between the elements",
         "<p to=\"r\">\n  <x> <i rs=\"why\" ex=\"60\" i=\"ola\"/> </x>\n</p>", true},
        {"no ban time", R"(<p to="r"><x><i rs="why" i="ola" a="4"/></x></p>)", false},
        {"no room", R"(<p><x><i rs="why" ex="60" i="ola" a="4"/></x></p>)", false},
        {"another root", R"(<q to="r"><x><i rs="why" ex="60" i="ola"/></x></q>)", false},
        {"a second item",
         R"(<p to="r"><x><i rs="a" ex="6" i="o"/><i rs="b" ex="6" i="p"/></x></p>)", false},
        {"text inside", R"(<p to="r"><x>hi<i rs="why" ex="60" i="ola"/></x></p>)", false},
        {"not well formed", R"(<p to="r"><x><i rs="why" ex="60" i="ola"></x></p>)", false},
        {"text after it", R"(<p to="r"><x><i rs="why" ex="60" i="ola"/></x></p>x)", false},
        {"a second root", R"(<p to="r"><x><i rs="why" ex="60" i="ola"/></x></p><p/>)", false},
        {"cut short", R"(<p to="r"><x><i rs="why" ex="60" i="ola"/></x>)", false},
        {"empty", "", false},
    };
    // One reader for all cases, as the output keeps it: no case may leave it astray.
    KickStanzaReader reader;
    for (const auto &c : cases) {
        // A fresh object for each case, so no field can carry over from the case before.
        KickStanza kick;
        EXPECT_EQ(readKickStanza(c.xml, &kick), c.isKick) << c.name;
        EXPECT_EQ(reader.read(c.xml, &kick), c.isKick) << c.name << ", reused reader";
        // The fields are compared only for kicks; what a refused read leaves in them is not
        // tested.
        if (c.isKick) {
            EXPECT_EQ(kick.room, "r") << c.name;
            EXPECT_EQ(kick.nick, "ola") << c.name;
            EXPECT_EQ(kick.seconds, "60") << c.name;
            EXPECT_EQ(kick.reason, "why") << c.name;
        }
    }
}

} // namespace
