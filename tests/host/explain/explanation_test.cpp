// An event's explanation as `run --explain` prints it: the log lines the event produced
// (8-bit bytes, a kick stanza without a line end) and its calls named with their rule,
// for a person and as one JSON object.

#include "tests/support/qt_printers.h"

#include "host/explain/explanation.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

// Builds events, calls and log bytes by hand, passes them through explainEvent, and compares the
// text and JSON forms of the result exactly. explainEvent joins three sources: the printed calls,
// the log entries, from which it reads kicks that could not be sent, and the notice texts of the
// settings, which tie an action to its rule. The texts and the reasons in the helpers therefore
// belong together, and changing one side alone turns a named rule into none. Separate tests cover
// splitting the log, reading a failed kick, its place among the calls and the headings of the
// event types.
EventDescription messageEvent()
{
    EventDescription event;
    event.line = 7;
    event.type = RoomEvent::Type::Message;
    event.room = "lobby";
    event.nick = "ola";
    event.text = "www.x.pl";
    return event;
}

// The reason ends in "no links", the ban_link_comm text below, and the seconds are 300, so this
// call is recognised as a ban under the links rule. Only the printed form varies, since the text
// tests need a line there and the JSON test an object.
PrintedCall printedKick(const QByteArray &printed)
{
    PrintedCall call;
    call.call.kind = VeskProtocolCall::Kind::Xml;
    call.isKick = true;
    call.kick = {"lobby", "ola", "300", "B - ola - no links"};
    call.printed = printed;
    return call;
}

PrintedCall printedMessage(const QString &text, const QByteArray &printed)
{
    PrintedCall call;
    call.call.kind = VeskProtocolCall::Kind::ConferenceMessage;
    call.call.text = text;
    call.printed = printed;
    return call;
}

// A message whose text ends in "links?" is a warning for links, and a kick whose reason ends in
// "no links" is a kick or ban for links. A text found in neither belongs to no rule.
const NoticeTexts texts({{"ost_link_comm", "links?"}, {"ban_link_comm", "no links"}});

// What the log holds: plain lines, a byte that is no printable Latin-1 (0x85), a
// backslash, a carriage return, and a kick stanza with a Latin-1 letter (0xF3, "ó") and
// no line end of its own, followed directly by the next line.
const QByteArray logBytes("CONF_MSG_RECVD signal \n"
                          "tab\there \\ \x85\x01 \r\n"
                          "<p rs=\"Zesp\xf3?\"/>Removing user form warned db \n"
                          "<p rs=\"B\"/>");

TEST(ExplanationTest, LogIsSplitAfterEachLineFeedKeepingAnUnterminatedLastEntry)
{
    // The line feed stays with its entry, so joining the entries gives the log back byte for byte.
    // The stanza without a line end shares an entry with the line behind it, and the last piece is
    // kept although nothing ends it.
    EXPECT_EQ(splitLogEntries(logBytes),
              (QList<QByteArray>{"CONF_MSG_RECVD signal \n", "tab\there \\ \x85\x01 \r\n",
                                 "<p rs=\"Zesp\xf3?\"/>Removing user form warned db \n",
                                 "<p rs=\"B\"/>"}));
    EXPECT_EQ(splitLogEntries(""), QList<QByteArray>{});
    // Two line feeds are two entries: an empty line in the log is not dropped.
    EXPECT_EQ(splitLogEntries("\n\n"), (QList<QByteArray>{"\n", "\n"}));
}

TEST(ExplanationTest, TextShowsLogLinesEscapedThenEachCallWithItsRule)
{
    const EventExplanation explanation = explainEvent(
        messageEvent(), splitLogEntries(logBytes),
        {printedMessage("B - ola - links?", "line 7: sim/me writes to lobby: B - ola - links?"),
         printedKick("line 7: sim/me kicks ola from lobby, banned for 300 s: B - ola - no links"),
         printedMessage("hello", "line 7: sim/me writes to lobby: hello")},
        texts);
    // Log bytes are read as Latin-1, so 0xF3 comes out as ó, while the tab, the backslash, 0x85,
    // 0x01 and the carriage return become escapes and cannot disturb the terminal. An entry
    // without a line feed is labelled as such and gets one, so the next item starts on its own
    // line. The message "hello" matches no notice text and is shown as having no rule.
    EXPECT_EQ(QString::fromUtf8(explanationText(explanation)),
              "line 7: message from ola in lobby: www.x.pl\n"
              "  log: CONF_MSG_RECVD signal \n"
              "  log: tab\\there \\\\ \\x85\\x01 \\r\n"
              "  log: <p rs=\"Zespó?\"/>Removing user form warned db \n"
              "  log, no line end: <p rs=\"B\"/>\n"
              "  warning (links): line 7: sim/me writes to lobby: B - ola - links?\n"
              "  ban (links): line 7: sim/me kicks ola from lobby, banned for 300 s: B - ola - no "
              "links\n"
              "  message (no rule): line 7: sim/me writes to lobby: hello\n");
}

// The file holds the whole line; so must both explanations, the NUL shown as an escape.
TEST(ExplanationTest, EveryByteOfALogLineReachesTheExplanationANulToo)
{
    // The length is given because a QByteArray made from a plain C string would stop at the NUL: 8
    // bytes before it, the NUL itself, 14 after it and the line feed make 24.
    const QByteArray line("nick ola\0after the NUL \n", 24);
    const EventExplanation explanation = explainEvent(messageEvent(), {line}, {}, texts);
    EXPECT_TRUE(QString::fromUtf8(explanationText(explanation))
                    .contains("  log: nick ola\\x00after the NUL \n"))
        << explanationText(explanation).constData();
    QJsonParseError error;
    const QJsonObject object =
        QJsonDocument::fromJson(explanationJson(explanation), &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError);
    EXPECT_EQ(object.value("log").toArray().first().toString(),
              QString("nick ola") + QChar(0) + "after the NUL \n");
}

TEST(ExplanationTest, JsonCarriesTheLogBytesAsLatin1AndTheCallsWithTheirRule)
{
    // Here the printed form is a JSON object; its members are expected inside the action, after
    // "sanction" and "rule".
    const QByteArray call(R"({"line":7,"protocol":"sim","action":"xml","xml":"<p/>"})");
    const EventExplanation explanation = explainEvent(
        messageEvent(), splitLogEntries(logBytes),
        {printedKick(call), printedMessage("hi", R"({"line":7,"action":"message"})")}, texts);
    const QByteArray json = explanationJson(explanation);
    ASSERT_TRUE(json.endsWith("}\n"));
    // The single line feed is the one that ends the object. Those inside the log must be escaped,
    // or one event would spread over several JSON Lines.
    EXPECT_EQ(json.count('\n'), 1);
    EXPECT_TRUE(json.startsWith(
        R"({"line":7,"event":"message","room":"lobby","nick":"ola","text":"www.x.pl","log":[)"))
        << json.constData();
    // A call of no rule carries an explicit null, so a reader finds the member in both actions.
    EXPECT_TRUE(json.contains(
        R"("actions":[{"sanction":"ban","rule":"links","line":7,"protocol":"sim","action":"xml","xml":"<p/>"},)"
        R"({"sanction":"message","rule":null,"line":7,"action":"message"}]})"))
        << json.constData();

    QJsonParseError error;
    const QJsonObject object = QJsonDocument::fromJson(json, &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError) << json.constData();
    // Latin-1 maps each byte to the code point of the same number, so turning the strings back and
    // joining them must give the original bytes, 0x85 and 0xF3 included.
    QByteArray logBack;
    for (const QJsonValue &line : object.value("log").toArray())
        logBack += line.toString().toLatin1();
    EXPECT_EQ(logBack, logBytes);
    EXPECT_EQ(object.value("log").toArray().last().toString(), "<p rs=\"B\"/>");
}

// A kick stanza the plug-in could not send, as it logs it: the 8-bit stanza, and right
// behind it the line that says it is no well-formed XML.
QByteArray unsentKickEntry(const QByteArray &nick, const QByteArray &seconds = "0",
                           const QByteArray &text = "no links")
{
    // The nick and text go in exactly as given, without XML escaping, so a caller that wants a
    // reference in the stanza writes it out. The nick is used twice, inside the reason and as the
    // i attribute. The refusal follows the closing tag directly, with its blank before the line
    // feed.
    return "<p to=\"lobby\"><x><i rs=\"B - " + nick + " - " + text + "\" ex=\"" + seconds +
           "\" i=\"" + nick + "\" a=\"4\"/></x></p>Niepoprawny node ! \n";
}

TEST(ExplanationTest, AnUnsentKickIsReadBackFromTheLogEntryThatRefusesIt)
{
    // In the ban, the ampersand reference is resolved once and its result is not read again, so
    // the nick keeps a literal "&lt;" in the middle. The numeric references 9, 10 and 13 become
    // tab, line feed and carriage return, and the unknown "&z;" stays as it is. In the last entry
    // two stanzas stand in a row, and the one nearest the refusal is the one that counts: the nick
    // is "ev\001e" and not "ev".
    static const struct {
        const char *name;
        QByteArray entry;
        KickStanza kick;
    } read[] = {
        {"a nick with a control character",
         unsentKickEntry("ev\001e"),
         {"lobby", "ev\001e", "0", "B - ev\001e - no links"}},
        {"a ban, the references the plug-in writes resolved, any other & kept",
         unsentKickEntry("a&amp;lt;&quot;\x02", "300", "x&#9;y&#10;&#13;&gt;&z;"),
         {"lobby", "a&lt;\"\x02", "300", "B - a&lt;\"\x02 - x\ty\n\r>&z;"}},
        {"a NUL and a letter the 8-bit log turned into ?",
         unsentKickEntry(QByteArray("e\0v?", 4)),
         {"lobby", QString("e") + QChar(0) + "v?", "0",
          QString("B - e") + QChar(0) + "v? - no links"}},
        {"continuing an entry that a sent kick began",
         "<p to=\"lobby\"><x><i rs=\"B - ev - no links\" ex=\"0\" i=\"ev\" a=\"4\"/></x></p>" +
             unsentKickEntry("ev\001e"),
         {"lobby", "ev\001e", "0", "B - ev\001e - no links"}},
    };
    for (const auto &c : read) {
        KickStanza kick;
        ASSERT_TRUE(readUnsentKick(c.entry, &kick)) << c.name;
        EXPECT_EQ(kick.room, c.kick.room) << c.name;
        EXPECT_EQ(kick.nick, c.kick.nick) << c.name;
        EXPECT_EQ(kick.seconds, c.kick.seconds) << c.name;
        EXPECT_EQ(kick.reason, c.kick.reason) << c.name;
    }

    const QByteArray sentKick = "<p to=\"lobby\"><x><i rs=\"B - ola - no links\" ex=\"0\" "
                                "i=\"ola\" a=\"4\"/></x></p>";
    // Entries that come close to a failed kick but must not be read as one. The refusal counts
    // only with its exact wording, blank and line end, at the end of the entry and directly behind
    // a stanza of the expected shape. The third entry puts the same words into a nick, which must
    // not be enough since a nick is chosen by its user.
    static const struct {
        const char *name;
        QByteArray entry;
    } notRead[] = {
        {"the line alone", "Niepoprawny node ! \n"},
        {"a sent kick, the next line behind it", sentKick + "checking for keywords is active \n"},
        {"the words in a sent kick's nick and reason, which hold no < of their own",
         unsentKickEntry("x&lt;/p>Niepoprawny node ! ")
             .replace("Niepoprawny node ! \n", "Removing user form warned db \n")},
        {"the words in the middle of the entry", sentKick + "Niepoprawny node ! and more\n"},
        {"the line without its blank", sentKick + "Niepoprawny node !\n"},
        {"the line without its line end", sentKick + "Niepoprawny node ! "},
        {"a stanza of another shape", "<p to=\"lobby\"/>Niepoprawny node ! \n"},
        {"an attribute more", unsentKickEntry("ola").replace("a=\"4\"", "a=\"4\" b=\"5\"")},
        {"another element", unsentKickEntry("ola").replace("<x>", "<y>")},
        {"something between the stanza and the line",
         unsentKickEntry("ola").replace("</p>Nie", "</p> Nie")},
    };
    for (const auto &c : notRead) {
        // Filled beforehand so that a refusal can be seen to leave the caller's value alone: the
        // nick must still be "n" afterwards.
        KickStanza kick{"r", "n", "s", "t"};
        EXPECT_FALSE(readUnsentKick(c.entry, &kick)) << c.name;
        EXPECT_EQ(kick.nick, "n") << c.name;
    }
}

TEST(ExplanationTest, AnUnsentKickIsAnActionWithItsRuleNickAndRoom)
{
    EventDescription event = messageEvent();
    event.nick = "ev\001e";
    const QList<QByteArray> log{"user msg contains prohibited values - kicking user \n",
                                unsentKickEntry("ev\001e")};
    // No calls are passed, so the one action comes from the log alone; the entry before the stanza
    // adds none.
    const EventExplanation explanation = explainEvent(event, log, {}, texts);
    ASSERT_EQ(explanation.actions.size(), 1);
    const RecognisedAction &unsent = explanation.actions.first().recognised;
    EXPECT_EQ(unsent.sanction, Sanction::Unsent);
    // The rule comes from the end of the reason, "no links", as it does for a kick that was sent.
    EXPECT_EQ(unsent.rules, QList<GuardRule>{GuardRule::Links});
    EXPECT_EQ(unsent.nick, "ev\001e");
    EXPECT_EQ(unsent.seconds, "0");
    // The control character is escaped wherever it is shown, in the heading, the log and the
    // action. The stanza's entry still appears as a log line; the action is added to it and does
    // not replace it.
    EXPECT_EQ(QString::fromUtf8(explanationText(explanation)),
              "line 7: message from ev\\x01e in lobby: www.x.pl\n"
              "  log: user msg contains prohibited values - kicking user \n"
              "  log: <p to=\"lobby\"><x><i rs=\"B - ev\\x01e - no links\" ex=\"0\" i=\"ev\\x01e\" "
              "a=\"4\"/></x></p>Niepoprawny node ! \n"
              "  unsent (links): line 7: the kick of ev\\x01e from lobby is no well-formed XML "
              "(the nick holds a character XML cannot carry), so nothing was sent\n");

    const QByteArray json = explanationJson(explanation);
    EXPECT_TRUE(json.endsWith(R"("actions":[{"sanction":"unsent","rule":"links","line":7,)"
                              R"("kick":{"room":"lobby","nick":"ev\u0001e","seconds":"0",)"
                              R"("reason":"B - ev\u0001e - no links"}}]})"
                              "\n"))
        << json.constData();
    EXPECT_FALSE(QJsonDocument::fromJson(json).isNull()) << json.constData();
}

// What the log cannot show (a letter beyond Latin-1 is "?" there) is taken from the event
// and the settings, turned 8-bit the same way.
TEST(ExplanationTest, AnUnsentKickIsNamedAndPlacedThroughTheLogsEightBitForm)
{
    // Both texts change when they become 8-bit: ż and ł have no place in Latin-1 and turn into
    // "?", while ó becomes 0xF3. The log then holds "?adnych link\xf3w", so the settings must be
    // converted the same way before the two are compared.
    const NoticeTexts polish({{"ban_link_comm", "\u017cadnych link\u00f3w"},
                              {"ban_keywords_comm", "bez \x01 s\u0142\u00f3w"}});
    const auto message = [](const QString &room, const QString &nick) {
        EventDescription event = messageEvent();
        event.room = room;
        event.nick = nick;
        return event;
    };
    const QByteArray links = "?adnych link\xf3w";
    // In the first case the log has only "ev?e". The event's nick, ev, U+FFFF and e, turns into
    // the same bytes, so it is taken for the real one and the message can blame the nick. In the
    // second the matched text itself holds U+0001, so the reason is blamed. In the last neither
    // nick nor text matches: the logged nick is shown as it stands, no rule is named, and the
    // message leaves open which of the three parts is at fault.
    static const struct {
        const char *name;
        EventDescription event;
        QByteArray entry;
        QList<GuardRule> rules;
        const char *nick;
        const char *shown;
    } cases[] = {
        {"a nick beyond XML that the log shows as ?",
         message("lobby", "ev\uffffe"),
         unsentKickEntry("ev?e", "0", links),
         {GuardRule::Links},
         "ev\uffffe",
         "the kick of ev\\uffffe from lobby is no well-formed XML (the nick holds"},
        {"a kick text beyond XML, a ban",
         message("lobby", "ola"),
         unsentKickEntry("ola", "300", "bez \x01 s?\xf3w"),
         {GuardRule::Keywords},
         "ola",
         "the ban of ola from lobby for 300 s is no well-formed XML (the reason holds"},
        {"a room and a nick beyond XML",
         message("lob\002by", "ev\001e"),
         unsentKickEntry("ev\001e", "0", links).replace("lobby", "lob\002by"),
         {GuardRule::Links},
         "ev\001e",
         "the kick of ev\\x01e from lob\\x02by is no well-formed XML (the room and the nick hold"},
        {"a nick the event does not have, a text of no rule",
         message("lobby", "ola"),
         unsentKickEntry("ev?e"),
         {},
         "ev?e",
         "the kick of ev?e from lobby is no well-formed XML (the room, the nick or the reason "
         "holds"},
    };
    for (const auto &c : cases) {
        const EventExplanation explanation = explainEvent(c.event, {c.entry}, {}, polish);
        ASSERT_EQ(explanation.actions.size(), 1) << c.name;
        EXPECT_EQ(explanation.actions.first().recognised.rules, c.rules) << c.name;
        EXPECT_EQ(explanation.actions.first().recognised.nick, QString(c.nick)) << c.name;
        const QString text = QString::fromUtf8(explanationText(explanation));
        EXPECT_TRUE(text.contains(QString(": line 7: ") + c.shown +
                                  " a character XML cannot "
                                  "carry), so nothing was sent\n"))
            << c.name << "\n"
            << text.toStdString();
    }
}

TEST(ExplanationTest, AnUnsentKickStandsAmongTheCallsWhereItsRuleActs)
{
    // Gives texts to four rules, whose order decides the places below: font size, links, keywords,
    // links in the nick.
    const NoticeTexts all({{"ban_link_comm", "no links"},
                           {"font_size_ost", "size?"},
                           {"ost_keywords_comm", "words?"},
                           {"ban_keywords_comm", "no words"},
                           {"txt_link_nick", "no nick links"}});
    EventDescription bannerRequest = messageEvent();
    // A request for the banner, so that the message "B" below counts as the reply to it and not as
    // a call of no rule.
    bannerRequest.text = "bot.info";
    const PrintedCall reply = printedMessage("B", "reply");
    const PrintedCall sizeWarning = printedMessage("B - ola - size?", "size warning");
    const PrintedCall wordsWarning = printedMessage("B - ola - words?", "words warning");
    PrintedCall wordsKick = printedKick("words kick");
    // printedKick always sets the links reason; this one must belong to the keywords rule, so the
    // reason is replaced before use.
    wordsKick.kick.reason = "B - ola - no words";
    const PrintedCall noRule = printedMessage("hello", "no rule");
    // First case: the failed links kick goes behind the banner reply and the font size warning and
    // before the keywords warning. Second: the call of no rule keeps its place in front, links
    // goes before the keywords kick and links in the nick after it. Third: "what?" matches no
    // text, so there is no rule to place it by and it comes last.
    static const struct {
        const char *name;
        QList<PrintedCall> calls;
        QList<QByteArray> log;
        QList<QByteArray> order; // the unsent ones by their text
    } cases[] = {
        {"after the banner reply and a rule before it, before a rule after it",
         {reply, sizeWarning, wordsWarning},
         {unsentKickEntry("ola")},
         {"reply", "size warning", "no links", "words warning"}},
        {"two unsent around a kick, past a call of no rule",
         {noRule, wordsKick},
         {unsentKickEntry("ola"), unsentKickEntry("ola", "0", "no nick links")},
         {"no rule", "no links", "words kick", "no nick links"}},
        {"one of no rule last",
         {sizeWarning},
         {unsentKickEntry("ola", "0", "what?")},
         {"size warning", "what?"}},
    };
    for (const auto &c : cases) {
        const EventExplanation explanation = explainEvent(bannerRequest, c.log, c.calls, all);
        QList<QByteArray> order;
        // A failed kick has no printed form, so it is identified by the part of its reason from
        // the third field on: "B - ola - no links" gives "no links".
        for (const ExplainedAction &action : explanation.actions)
            order << (action.recognised.sanction == Sanction::Unsent
                          ? action.unsentKick.reason.section(" - ", 2).toLatin1()
                          : action.printed);
        EXPECT_EQ(order, c.order) << c.name;
    }
}

TEST(ExplanationTest, EveryEventTypeHasItsHeadingAndMembers)
{
    const auto event = [](RoomEvent::Type type) {
        EventDescription described;
        described.line = 4;
        described.type = type;
        return described;
    };
    EventDescription join = event(RoomEvent::Type::Join);
    join.room = "lobby";
    // The "%1" must come out unchanged. A heading filled in by successive QString::arg calls would
    // take it for a placeholder and put the next value there.
    join.nick = "%1mod";
    join.status = 2;
    EventDescription status = join;
    status.type = RoomEvent::Type::Status;
    status.status = 0;
    EventDescription settings = event(RoomEvent::Type::Settings);
    settings.settingKeys = QStringList{"ost_set", "rooms"};
    EventDescription protocol = event(RoomEvent::Type::Protocol);
    protocol.protocol = "sim";
    protocol.uid = "anna";
    EventDescription signal = event(RoomEvent::Type::Signal);
    signal.source = "sim";
    signal.signal = "conference_buddy_joined";
    EventDescription live = messageEvent();
    // A live event has a time instead of a transcript line, and its heading and JSON then start
    // with the time.
    live.line = 0;
    live.time = "2026-12-22T07:00:00Z";
    // Given neither line nor time, so its JSON starts straight with "event"; liveEnd below adds
    // only the time.
    EventDescription end;
    end.type = RoomEvent::Type::End;
    EventDescription liveEnd = end;
    liveEnd.time = "2026-12-22T07:05:00.250Z";

    // The JSON strings are only beginnings, up to the comma before "log"; the loop checks the
    // common end separately, so a member added between the two would go unnoticed.
    const struct {
        EventDescription event;
        const char *heading;
        const char *json;
    } cases[] = {
        {join, "line 4: %1mod joins lobby with status 2",
         R"({"line":4,"event":"join","room":"lobby","nick":"%1mod","status":2,)"},
        {status, "line 4: status of %1mod in lobby changes to 0",
         R"({"line":4,"event":"status","room":"lobby","nick":"%1mod","status":0,)"},
        {settings, "line 4: settings changed: ost_set, rooms",
         R"({"line":4,"event":"settings","keys":["ost_set","rooms"],)"},
        {protocol, "line 4: protocol sim with account anna",
         R"({"line":4,"event":"protocol","id":"sim","uid":"anna",)"},
        {signal, "line 4: signal conference_buddy_joined from sim",
         R"({"line":4,"event":"signal","source":"sim","name":"conference_buddy_joined",)"},
        {event(RoomEvent::Type::Start), "line 4: start", R"({"line":4,"event":"start",)"},
        {event(RoomEvent::Type::Quit), "line 4: quit", R"({"line":4,"event":"quit",)"},
        {event(RoomEvent::Type::Unload), "line 4: unload", R"({"line":4,"event":"unload",)"},
        {live, "2026-12-22T07:00:00Z: message from ola in lobby: www.x.pl",
         R"({"time":"2026-12-22T07:00:00Z","event":"message","room":"lobby",)"},
        {end, "after the last event", R"({"event":"end",)"},
        {liveEnd, "2026-12-22T07:05:00.250Z: after the last event",
         R"({"time":"2026-12-22T07:05:00.250Z","event":"end",)"},
    };
    for (const auto &c : cases) {
        const EventExplanation explanation = explainEvent(c.event, {}, {}, texts);
        // With no log and no actions the heading is the whole text: unlike the comparison of two
        // configurations, no line says "nothing".
        EXPECT_EQ(QString::fromUtf8(explanationText(explanation)), QString(c.heading) + "\n")
            << c.heading;
        const QByteArray json = explanationJson(explanation);
        EXPECT_TRUE(json.startsWith(c.json)) << json.constData();
        EXPECT_TRUE(json.endsWith(R"("log":[],"actions":[]})"
                                  "\n"))
            << json.constData();
        EXPECT_FALSE(QJsonDocument::fromJson(json).isNull()) << json.constData();
    }
}

} // namespace
