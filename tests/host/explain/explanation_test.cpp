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
    EXPECT_EQ(splitLogEntries(logBytes),
              (QList<QByteArray>{"CONF_MSG_RECVD signal \n", "tab\there \\ \x85\x01 \r\n",
                                 "<p rs=\"Zesp\xf3?\"/>Removing user form warned db \n",
                                 "<p rs=\"B\"/>"}));
    EXPECT_EQ(splitLogEntries(""), QList<QByteArray>{});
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
    const QByteArray call(R"({"line":7,"protocol":"sim","action":"xml","xml":"<p/>"})");
    const EventExplanation explanation = explainEvent(
        messageEvent(), splitLogEntries(logBytes),
        {printedKick(call), printedMessage("hi", R"({"line":7,"action":"message"})")}, texts);
    const QByteArray json = explanationJson(explanation);
    ASSERT_TRUE(json.endsWith("}\n"));
    EXPECT_EQ(json.count('\n'), 1);
    EXPECT_TRUE(json.startsWith(
        R"({"line":7,"event":"message","room":"lobby","nick":"ola","text":"www.x.pl","log":[)"))
        << json.constData();
    EXPECT_TRUE(json.contains(
        R"("actions":[{"sanction":"ban","rule":"links","line":7,"protocol":"sim","action":"xml","xml":"<p/>"},)"
        R"({"sanction":"message","rule":null,"line":7,"action":"message"}]})"))
        << json.constData();

    QJsonParseError error;
    const QJsonObject object = QJsonDocument::fromJson(json, &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError) << json.constData();
    QByteArray logBack;
    for (const QJsonValue &line : object.value("log").toArray())
        logBack += line.toString().toLatin1();
    EXPECT_EQ(logBack, logBytes);
    EXPECT_EQ(object.value("log").toArray().last().toString(), "<p rs=\"B\"/>");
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
    live.line = 0;
    live.time = "2026-12-22T07:00:00Z";
    EventDescription end;
    end.type = RoomEvent::Type::End;
    EventDescription liveEnd = end;
    liveEnd.time = "2026-12-22T07:05:00.250Z";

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
