// `vesk-host run` refusing a bad settings file or transcript: status 2, the place and
// what is wrong on standard error, and nothing replayed.

#include "tests/host/cli/host_process.h"

namespace {

// Feeds `run` broken settings files and transcripts and compares the complete error text, so the
// tables here also fix the wording of the messages. Each case writes its input to a file, runs the
// host and expects status 2; the tables of whole-file refusals add an empty output or a missing
// log as proof that no event was replayed. Settings are checked before the transcript, and a
// transcript file is checked in full before its first event. Standard input is the exception:
// there the good lines before the bad one have already been replayed.
class RunRefusalsTest : public HostTest {};

// One bad input and its refusal. The name is only printed when a check fails; the content is
// written to the file as it stands, so its line and column positions matter to the expected
// message.
struct Refusal {
    const char *name;
    const char *content;
    const char *message; // after "FILE:LINE: " or "FILE: "
};

// Two tables, because the place is given in two ways: a wrong key or value is reported for the
// file as a whole, while text that cannot be read as JSON, or a number that cannot be read, gets a
// line and column as well.
TEST_F(RunRefusalsTest, BadSettingsFileIsRefusedBeforeAnyEvent)
{
    // The type is checked before the limits: 2.5 for "tm_count" is refused as no integer although
    // it lies between 1 and 30, while 0 is an integer and is refused for its size. A combo id has
    // to be a string, so 3 is refused where "3" would be an item. Keys are compared exactly, and a
    // byte-order mark inside one makes it another key.
    static const Refusal cases[] = {
        {"unknown key", R"({"room": "lobby"})",
         R"(unknown key "room": the plug-in has no such setting)"},
        {"text as a number", R"({"rooms": 5})",
         R"(key "rooms": must be a string, not the number 5)"},
        {"check box as a string", R"({"ost_set": "true"})",
         R"(key "ost_set": must be true or false, not a string)"},
        {"spin box as a string", R"({"tm_count": "3"})",
         R"(key "tm_count": must be an integer from 1 to 30, not a string)"},
        {"spin box with a fraction", R"({"tm_count": 2.5})",
         R"(key "tm_count": must be an integer from 1 to 30, not the number 2.5)"},
        {"spin box below its limits", R"({"tm_count": 0})",
         R"(key "tm_count": 0 is outside the limits 1 to 30)"},
        {"spin box above its limits", R"({"ost_font_size_set": 17})",
         R"(key "ost_font_size_set": 17 is outside the limits 1 to 16)"},
        {"combo id as a number", R"({"ban_count2": 3})",
         R"(key "ban_count2": must be a string holding one of the item ids "0", "1", "2", "3", )"
         R"("4", "5", "6", "7", "8", "9", "10", "11", not the number 3)"},
        {"combo id not an item", R"({"ban_count2": "12"})",
         R"(key "ban_count2": "12" is not one of the item ids "0", "1", "2", "3", "4", "5", "6", )"
         R"("7", "8", "9", "10", "11")"},
        {"not an object", R"(["rooms"])",
         "must hold one JSON object of setting keys and values, not an array"},
        {"unknown escape", R"({"rooms": "lob\qy"})",
         R"(invalid JSON: a string holds an unknown escape such as \a, or a lone surrogate )"
         R"(such as \ud800)"},
        {"raw control character", "{\"rooms\": \"lob\x01by\"}",
         R"(invalid JSON: a string holds a control character or NUL that must be written as )"
         R"(an escape such as \n or \u0000)"},
        {"duplicate key", R"({"rooms": "lobby", "ost_set": true, "rooms": "chess"})",
         R"(member "rooms" stands twice in one object)"},
        // The message stays one line, and names the key as the file spells it.
        {"key with a line feed", R"({"b\n_count2": "3"})",
         R"(unknown key "b\n_count2": the plug-in has no such setting)"},
        {"key after a byte-order mark", "{\"\xef\xbb\xbfost_set\": true}",
         "unknown key \"\xef\xbb\xbfost_set\": the plug-in has no such setting"},
    };
    // A sound transcript with one event that would start the plug-in. The missing log below
    // therefore shows that the settings stopped the run before that event.
    const QString transcript = writeFile("t.jsonl", R"({"type":"start"})"
                                                    "\n");
    for (const auto &c : cases) {
        const QString settings = writeFile("settings.json", c.content);
        const HostRun run = host({"run", "--settings", settings, transcript});
        EXPECT_EQ(run.exitCode, 2) << c.name;
        // The message must be all of standard error, with no summary or second complaint around
        // it.
        EXPECT_EQ(run.errText(), settings + ": " + c.message + "\n") << c.name;
        EXPECT_TRUE(run.out.isEmpty()) << c.name;
        EXPECT_FALSE(logExists()) << c.name;
    }
    // Where the text is no JSON, the mistake is placed as a compiler places it:
    // FILE:LINE:COLUMN, the column in bytes.
    static const Refusal placed[] = {
        {"not JSON", R"({"rooms": "lobby",})",
         "1:20: invalid JSON: object is missing after a comma"},
        {"empty file", "", "1:1: invalid JSON: illegal value"},
        {"on a later line", "{\n    \"rooms\": \"lobby\"\n    \"ost_set\": true\n}\n",
         "3:6: invalid JSON: unterminated object"},
        {"a number too small to read", R"({"tm_count": 1e-400})",
         "1:14: the number 1e-400 is too large or too small to be read as it is written"},
        {"after letters of two bytes", "{\"rooms\": \"\xc5\xbc\xc3\xb3\" \"x\"}",
         "1:19: invalid JSON: unterminated object"},
    };
    for (const auto &c : placed) {
        const QString settings = writeFile("settings.json", c.content);
        const HostRun run = host({"run", "--settings", settings, transcript});
        EXPECT_EQ(run.exitCode, 2) << c.name;
        // No space after the first colon, unlike above: the message itself begins with the line
        // and column.
        EXPECT_EQ(run.errText(), settings + ":" + c.message + "\n") << c.name;
    }
}

// Good lines before and after the bad one show that nothing of the file is replayed.
const char goodLines[] = R"({"type":"protocol","id":"xmpp","uid":"anna"}
{"type":"message","room":"lobby","nick":"ola","text":"bot.info"}

)";

TEST_F(RunRefusalsTest, BadTranscriptLineIsRefusedWithItsPlace)
{
    static const Refusal cases[] = {
        {"not JSON", R"({"type":"start")", "invalid JSON at column 16: unterminated string"},
        {"not an object", R"(["start"])", "an event must be a JSON object, not an array"},
        {"no type", R"({"room":"lobby"})", R"(an event needs the member "type")"},
        {"type not a string", R"({"type":3})",
         R"(member "type" must be a string, not the number 3)"},
        {"unknown type", R"({"type":"kick"})", R"(unknown event type "kick")"},
        {"unknown member",
         R"({"type":"message","room":"lobby","nick":"ola","text":"hi","colour":"red"})",
         R"(unknown member "colour" in a "message" event)"},
        {"member of no event", R"({"type":"start","id":"x"})",
         R"(unknown member "id" in a "start" event)"},
        {"missing member", R"({"type":"join","room":"lobby","nick":"ola"})",
         R"(a "join" event needs the member "status")"},
        {"string for an integer", R"({"type":"status","room":"lobby","nick":"ola","status":"2"})",
         R"(member "status" of a "status" event must be an integer, not a string)"},
        {"fraction for an integer",
         R"({"type":"message","room":"l","nick":"o","text":"t","size":9.5})",
         R"(member "size" of a "message" event must be an integer, not the number 9.5)"},
        // A number that no reading takes for what it says is refused in one set of words,
        // whether it is too large for any reader or so small that it would read as 0.
        {"a status too small to read", R"({"type":"join","room":"r","nick":"m","status":1e-400})",
         "the number 1e-400 is too large or too small to be read as it is written (column 47)"},
        {"a status too large for a double",
         R"({"type":"join","room":"r","nick":"m","status":1e400})",
         "the number 1e400 is too large or too small to be read as it is written (column 47)"},
        {"a status of 2 to the 64th",
         R"({"type":"join","room":"r","nick":"m","status":18446744073709551616})",
         "the number 18446744073709551616 is too large or too small to be read as it is written "
         "(column 47)"},
        {"a tiny number in a string is text", R"({"type":"join","room":"1e-400","nick":"m"})",
         R"(a "join" event needs the member "status")"},
        {"number for a string", R"({"type":"message","room":"l","nick":7,"text":"t"})",
         R"(member "nick" of a "message" event must be a string, not the number 7)"},
        {"size with formats",
         R"({"type":"message","room":"l","nick":"o","text":"t","size":9,"formats":[]})",
         R"(members "size" and "formats" cannot stand together: "size" is short for one format run)"},
        {"format run not an object",
         R"({"type":"message","room":"l","nick":"o","text":"t","formats":[8]})",
         "formats[0] must be a format run object, not the number 8"},
        {"unknown format member",
         R"({"type":"message","room":"l","nick":"o","text":"t","formats":[{},{"bold":1}]})",
         R"(unknown member "bold" in format run formats[1])"},
        {"format member of the wrong type",
         R"({"type":"message","room":"l","nick":"o","text":"t","formats":[{"size":"8"}]})",
         R"(member "size" of format run formats[0] must be an integer, not a string)"},
        {"unknown protocol",
         R"({"type":"message","room":"l","nick":"o","text":"t","protocol":"irc"})",
         R"(protocol "irc" is not registered by this line)"},
        {"unknown protocol of an account",
         R"({"type":"signal","source":"s","name":"n","args":[{"account":"irc"}]})",
         R"(args[0]: protocol "irc" is not registered by this line)"},
        {"unknown argument kind",
         R"({"type":"signal","source":"s","name":"n","args":[1,{"room":"l"}]})",
         R"(args[1]: unknown argument kind "room" (one of "account", "plugin", "formats"))"},
        {"argument of no kind", R"({"type":"signal","source":"s","name":"n","args":[true]})",
         R"(args[0]: must be a string, an integer, null or an object holding one of "account", )"
         R"("plugin" or "formats", not true or false)"},
        {"bad settings value", R"({"type":"settings","values":{"font_size_min":1000}})",
         R"(settings: key "font_size_min": 1000 is outside the limits 0 to 999)"},
        {"unknown settings key", R"({"type":"settings","values":{"colour":"red"}})",
         R"(settings: unknown key "colour": the plug-in has no such setting)"},
        {"settings values not an object", R"({"type":"settings","values":[]})",
         R"(member "values" of a "settings" event must be an object, not an array)"},
        {"unknown escape", R"({"type":"st\art"})",
         R"(invalid JSON: a string holds an unknown escape such as \a, or a lone surrogate )"
         R"(such as \ud800)"},
        {"lone surrogate beside an unknown escape",
         R"({"type":"message","room":"l","nick":"\ud800","text":"\q"})",
         R"(invalid JSON: a string holds an unknown escape such as \a, or a lone surrogate )"
         R"(such as \ud800)"},
        {"raw control character",
         "{\"type\":\"message\",\"room\":\"l\",\"nick\":\"o\x1f\",\"text\":\"t\"}",
         R"(invalid JSON: a string holds a control character or NUL that must be written as )"
         R"(an escape such as \n or \u0000)"},
        {"raw tab", "{\"type\":\"message\",\"room\":\"l\",\"nick\":\"o\",\"text\":\"a\tb\"}",
         R"(invalid JSON: a string holds a control character or NUL that must be written as )"
         R"(an escape such as \n or \u0000)"},
        {"unknown member with a line feed", R"({"type":"start","a\nb":1})",
         R"(unknown member "a\nb" in a "start" event)"},
        {"unknown type with a quote", R"({"type":"st\"art"})", R"(unknown event type "st\"art")"},
        {"duplicate member",
         R"({"type":"join","room":"lobby","nick":"ola","status":2,"room":"hall"})",
         R"(member "room" stands twice in one object)"},
        {"duplicate member spelt with an escape", R"({"type":"start","\u0074ype":"quit"})",
         R"(member "type" stands twice in one object)"},
        {"duplicate member of a format run",
         R"({"type":"message","room":"l","nick":"o","text":"t","formats":[{"size":8,"size":20}]})",
         R"(member "size" stands twice in one object)"},
        {"duplicate settings key",
         R"({"type":"settings","values":{"ost_set":true,"ost_set":false}})",
         R"(member "ost_set" stands twice in one object)"},
    };
    for (const auto &c : cases) {
        // QByteArray(goodLines) comes first so that + joins byte arrays; two plain character
        // arrays could not be added. The line feed after the content ends the bad line, so the
        // good lines after it are lines of their own.
        const QString transcript =
            writeFile("t.jsonl", QByteArray(goodLines) + c.content + "\n" + goodLines);
        const HostRun run = host({"run", transcript});
        EXPECT_EQ(run.exitCode, 2) << c.name;
        // The place is the line alone; where a column is known, it is part of the message.
        EXPECT_EQ(run.errText(), transcript + ":4: " + c.message + "\n") << c.name;
        EXPECT_TRUE(run.out.isEmpty()) << c.name;
        // The good lines before the bad one include a message that would start the plug-in and
        // create the log. No log means that the whole file was checked first.
        EXPECT_FALSE(logExists()) << c.name;
    }
}

// Kept apart from the tables because their content is a plain C string, which would end at the NUL
// and never bring the rest of the line to the host.
TEST_F(RunRefusalsTest, NulInsideAStringIsRefused)
{
    static const char line[] =
        "{\"type\":\"message\",\"room\":\"l\",\"nick\":\"o\0la\",\"text\":\"t\"}";
    // The length is given explicitly so that the bytes after the NUL are written too. sizeof
    // counts the terminator the compiler adds, and the - 1 leaves it out.
    const QString transcript =
        writeFile("t.jsonl", QByteArray(goodLines) + QByteArray(line, sizeof line - 1) + "\n");
    HostRun run = host({"run", transcript});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.errText(), transcript +
                                 ":4: invalid JSON: a string holds a control character or NUL "
                                 "that must be written as an escape such as \\n or \\u0000\n");
    EXPECT_TRUE(run.out.isEmpty());

    // The same mistake in a settings file, again with the length taken from the array and not from
    // the first NUL.
    static const char content[] = "{\"rooms\": \"lob\0by\"}";
    const QString settings = writeFile("s.json", QByteArray(content, sizeof content - 1));
    // The transcript passed here is the bad one from above, yet the error names the settings file
    // alone: settings are read first and end the run.
    run = host({"run", "--settings", settings, transcript});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.errText(), settings +
                                 ": invalid JSON: a string holds a control character or NUL "
                                 "that must be written as an escape such as \\n or \\u0000\n");

    // Escaped, a NUL is a character like any other.
    const QString escaped = writeFile(
        "e.jsonl", R"({"type":"message","room":"l","nick":"o\u0000la","text":"bot.info"})");
    EXPECT_EQ(host({"run", escaped}).exitCode, 0);
}

// Checks which protocols a line may name. The check depends on the order of the lines, so the same
// event can be good in one place and refused in another.
TEST_F(RunRefusalsTest, ProtocolMustBeRegisteredByItsLine)
{
    // "sim" is there only when no protocol stood before the first start; a protocol
    // registered later counts from its own line on.
    static const struct {
        const char *name;
        const char *transcript;
        // Begins with ":2: " because it is put straight after the file name. Both rows go wrong on
        // their second line.
        const char *message;
    } cases[] = {
        {"sim besides another protocol", R"({"type":"protocol","id":"xmpp","uid":"anna"}
{"type":"join","room":"l","nick":"o","status":2,"protocol":"sim"})",
         R"(:2: protocol "sim" is not registered by this line)"},
        {"used before it is registered", R"({"type":"start"}
{"type":"join","room":"l","nick":"o","status":2,"protocol":"irc"}
{"type":"protocol","id":"irc","uid":"bob"})",
         R"(:2: protocol "irc" is not registered by this line)"},
    };
    for (const auto &c : cases) {
        const QString transcript = writeFile("t.jsonl", c.transcript);
        const HostRun run = host({"run", transcript});
        EXPECT_EQ(run.exitCode, 2) << c.name;
        EXPECT_EQ(run.errText(), transcript + c.message + "\n") << c.name;
        EXPECT_FALSE(logExists()) << c.name;
    }
    const QString accepted = writeFile("ok.jsonl", R"({"type":"start"}
{"type":"join","room":"l","nick":"o","status":2,"protocol":"sim"}
{"type":"protocol","id":"irc","uid":"bob"}
{"type":"status","room":"l","nick":"o","status":0,"protocol":"irc"}
)");
    EXPECT_EQ(host({"run", accepted}).exitCode, 0);
}

// Unlike a file, standard input is replayed line by line as it is read, so a mistake cannot undo
// what came before it. The status is still 2.
TEST_F(RunRefusalsTest, StandardInputEndsAtTheBadLineAfterReplayingTheGoodOnes)
{
    // The plug-in started before the bad line is still unloaded; the line after it, which
    // would log, is not replayed.
    const HostRun run = host({"run", "-"}, R"({"type":"start"}
{"type":"message","room":"lobby"}
{"type":"signal","source":"__VeskPluginCore","name":"protocol_loaded","args":[null,{"plugin":"sim"}]}
)");
    EXPECT_EQ(run.exitCode, 2);
    // With no file name to show, the place is <stdin> and the line. The bad message lacks both
    // "nick" and "text", and only the first missing member is named.
    EXPECT_EQ(run.errText(), R"(<stdin>:2: a "message" event needs the member "nick")"
                             "\n");
    EXPECT_EQ(logLines(), startupLogLines() +
                              QStringList{"Kestrix Plugin 0.0.13 unloading - Logging Stopped. \n"});
}

} // namespace
