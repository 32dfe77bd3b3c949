// Retraction on its own: the questions and requests it sends, read back as XML from an
// outlet in place of the connection; the rooms' answers built here; what the operator
// reads on the output.
#include "host/live/message_retraction.h"

#include "tests/host/live/captured_console.h"
#include "tests/support/qt_printers.h"

#include <QXmppDiscoveryIq.h>

#include <QBuffer>
#include <QXmlStreamWriter>

#include <gtest/gtest.h>

namespace {

// The one room of these tests, and the moment from which message() counts its minutes. A test
// joins the room, takes the question's id from the outlet, answers it by hand and then reads which
// requests went out and what was printed. No clock or connection takes part, so message ages come
// from the stamps alone.
const QString room = QStringLiteral("lobby@muc");
const QDateTime start = QDateTime(QDate(2026, 5, 4), QTime(18, 0), Qt::UTC);

// Keeps each stanza as the XML it would be on the wire. `sent` and `ids` grow together, so the
// same index in both means the same stanza; the ids let a test answer it.
class XmlOutlet : public StanzaOutlet {
public:
    bool isOpen() const override { return open; }
    bool send(const QXmppStanza &stanza) override
    {
        if (!open)
            return false;
        // The writer's automatic formatting is off by default, so the XML has no line breaks or
        // indentation and the tests can search for nested elements as one string.
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        QXmlStreamWriter writer(&buffer);
        stanza.toXml(&writer);
        sent << QString::fromUtf8(buffer.data());
        ids << stanza.id();
        return true;
    }

    bool open = true;
    QStringList sent;
    QStringList ids;
};

// A message seen `minute` minutes after `start`. An empty `jid` is a sender whose real address is
// not known.
StampedMessage message(const QString &nick, const QString &jid, const QString &id, int minute)
{
    return {room, nick, jid, id, start.addSecs(60 * minute)};
}

class MessageRetractionTest : public ::testing::Test {
protected:
    // The defaults let TEST_F build the fixture without arguments; a derived fixture passes its
    // own settings. The members below are declared in the order they depend on each other: the
    // console, the outputs that print to it, the outlet, and last the retraction that uses them.
    explicit MessageRetractionTest(RetractionSettings settings = RetractionSettings(),
                                   CallOutput::Format format = CallOutput::Format::Jsonl)
        : m_calls(format, m_printed.console())
        , m_output(m_calls, m_printed.console(), QStringLiteral("bot"))
        , m_retraction(settings, m_output, m_outlet)
    {}

    // The bot joins; the room answers its question with `features`.
    void joinRoomOffering(const QStringList &features)
    {
        m_retraction.roomJoined(room);
        // Exactly one question, which also means the outlet has to be empty when this helper is
        // called.
        ASSERT_EQ(m_outlet.sent.size(), 1);
        EXPECT_TRUE(m_outlet.sent.first().contains(
            QStringLiteral("http://jabber.org/protocol/disco#info")));
        EXPECT_TRUE(m_outlet.sent.first().contains(QStringLiteral("to=\"lobby@muc\"")));
        QXmppDiscoveryIq answer;
        // The answer names no sender, so this id is all that ties it to the room.
        answer.setId(m_outlet.ids.first());
        answer.setType(QXmppIq::Result);
        answer.setFeatures(features);
        // Cleared before the answer is handed over: whatever it sets off is then the only thing in
        // the outlet.
        m_outlet.sent.clear();
        m_outlet.ids.clear();
        m_retraction.handleInfo(answer);
    }

    // The room's reply to the request with this id. The condition matters for an error only, and
    // handleAnswer() has to return true, taking the id as one of its own.
    void answer(const QString &id, QXmppIq::Type type,
                QXmppStanza::Error::Condition condition = QXmppStanza::Error::Forbidden)
    {
        QXmppIq iq(type);
        iq.setId(id);
        if (type == QXmppIq::Error)
            iq.setError(QXmppStanza::Error(QXmppStanza::Error::Auth, condition));
        EXPECT_TRUE(m_retraction.handleAnswer(iq));
    }

    CapturedConsole m_printed;
    CallOutput m_calls;
    LiveOutput m_output;
    XmlOutlet m_outlet;
    MessageRetraction m_retraction;
};

TEST_F(MessageRetractionTest, AKickedMessageIsRetractedInTheVersionTheRoomOffers)
{
    joinRoomOffering({QStringLiteral("urn:xmpp:message-moderate:0")});
    // The last argument tells a ban from a mere kick: false here, true in the ban test below.
    m_retraction.kicked(message(QStringLiteral("ola"), QString(), QStringLiteral("s-1"), 0),
                        QStringLiteral("no links"), false);
    ASSERT_EQ(m_outlet.sent.size(), 1);
    const QString request = m_outlet.sent.first();
    // Checked piece by piece, so the order of the request's other attributes does not matter. In
    // this version the message's id sits on the apply-to element around the moderation.
    for (const char *part :
         {"type=\"set\"", "to=\"lobby@muc\"", "<apply-to xmlns=\"urn:xmpp:fasten:0\" id=\"s-1\">",
          "<moderate xmlns=\"urn:xmpp:message-moderate:0\">",
          "<retract xmlns=\"urn:xmpp:message-retract:0\"/>", "<reason>no links</reason>"})
        EXPECT_TRUE(request.contains(QLatin1String(part)))
            << part << " in " << request.toStdString();
    // The "retracted" line is expected after the room's result, not on sending the request.
    answer(m_outlet.ids.first(), QXmppIq::Result);
    EXPECT_EQ(m_printed.takeLines(),
              QStringList{QStringLiteral("{\"time\":\"TIME\",\"action\":\"retracted\",\"room\":"
                                         "\"lobby@muc\",\"nick\":\"ola\",\"id\":\"s-1\"}")});
}

TEST_F(MessageRetractionTest, TheNewerVersionIsUsedWhereTheRoomOffersIt)
{
    joinRoomOffering({QStringLiteral("urn:xmpp:message-moderate:0"),
                      QStringLiteral("urn:xmpp:message-moderate:1")});
    m_retraction.kicked(message(QStringLiteral("ola"), QString(), QStringLiteral("s-1"), 0),
                        QStringLiteral("no links"), false);
    ASSERT_EQ(m_outlet.sent.size(), 1);
    // With both versions offered, the request takes version 1, where the id has moved onto the
    // moderate element itself.
    EXPECT_TRUE(m_outlet.sent.first().contains(
        QStringLiteral("<moderate xmlns=\"urn:xmpp:message-moderate:1\" id=\"s-1\"><retract "
                       "xmlns=\"urn:xmpp:message-retract:1\"/><reason>no links</reason>")))
        << m_outlet.sent.first().toStdString();
}

TEST_F(MessageRetractionTest, ARetractionWaitsForTheRoomsAnswerAndARefusalIsReported)
{
    // Joined without the helper, because the kick has to fall between the question and its answer.
    m_retraction.roomJoined(room);
    const QString question = m_outlet.ids.first();
    m_retraction.kicked(message(QStringLiteral("ola"), QString(), QStringLiteral("s-1"), 0),
                        QStringLiteral("no links"), false);
    // Still the question alone: the kick is held back until the room's features are known.
    EXPECT_EQ(m_outlet.sent.size(), 1);
    QXmppDiscoveryIq info;
    info.setId(question);
    info.setType(QXmppIq::Result);
    info.setFeatures({QStringLiteral("urn:xmpp:message-moderate:0")});
    m_retraction.handleInfo(info);
    // The answer releases the held request. The outlet was not cleared, so the question is the
    // first entry and the request the last.
    ASSERT_EQ(m_outlet.sent.size(), 2);
    answer(m_outlet.ids.last(), QXmppIq::Error, QXmppStanza::Error::Forbidden);
    EXPECT_EQ(m_printed.takeLines(),
              QStringList{QStringLiteral("{\"time\":\"TIME\",\"action\":\"refused\",\"room\":"
                                         "\"lobby@muc\",\"nick\":\"ola\",\"condition\":"
                                         "\"forbidden\"}")});
}

TEST_F(MessageRetractionTest, ARoomWithoutModerationIsReportedOnceAndNothingIsSent)
{
    joinRoomOffering({QStringLiteral("http://jabber.org/protocol/muc")});
    m_retraction.kicked(message(QStringLiteral("ola"), QString(), QStringLiteral("s-1"), 0),
                        QStringLiteral("no links"), false);
    // Joining again asks again, as the helper checks, but the second kick must not repeat the line
    // about the missing feature.
    joinRoomOffering({});
    m_retraction.kicked(message(QStringLiteral("eve"), QString(), QStringLiteral("s-2"), 1),
                        QStringLiteral("no links"), false);
    // The helper has cleared both questions, so anything left here would be a retraction request.
    EXPECT_EQ(m_outlet.sent, QStringList());
    EXPECT_EQ(m_printed.takeLines(),
              QStringList{QStringLiteral("{\"time\":\"TIME\",\"action\":\"retraction\",\"room\":"
                                         "\"lobby@muc\",\"state\":\"unavailable\"}")});
}

TEST_F(MessageRetractionTest, WhatIsInFlightWhenTheConnectionGoesIsReportedNotDone)
{
    joinRoomOffering({QStringLiteral("urn:xmpp:message-moderate:0")});
    m_retraction.kicked(message(QStringLiteral("ola"), QString(), QStringLiteral("s-1"), 0),
                        QStringLiteral("no links"), false);
    // The request has gone out but no answer came, so its fate is unknown. It is reported as
    // refused, with a plain text where a room's error condition would stand.
    m_retraction.connectionLost();
    EXPECT_EQ(m_printed.takeLines(),
              QStringList{QStringLiteral("{\"time\":\"TIME\",\"action\":\"refused\",\"room\":"
                                         "\"lobby@muc\",\"nick\":\"ola\",\"condition\":\"the "
                                         "connection was lost first\"}")});
}

// One mode and what it should retract. `name` ends up in the test's name, where googletest accepts
// only letters, digits and underscores.
struct ModeCase {
    const char *name;
    RetractionSettings::When when;
    bool kickRetracted;
    bool warningRetracted;
};

// Not based on the fixture above, since the settings come from the parameter; the test builds the
// same chain of objects itself.
class RetractionModeTest : public ::testing::TestWithParam<ModeCase> {};

TEST_P(RetractionModeTest, EachModeRetractsWhatItSays)
{
    CapturedConsole printed;
    CallOutput calls(CallOutput::Format::Jsonl, printed.console());
    LiveOutput output(calls, printed.console(), QStringLiteral("bot"));
    XmlOutlet outlet;
    RetractionSettings settings;
    settings.when = GetParam().when;
    MessageRetraction retraction(settings, output, outlet);
    retraction.roomJoined(room);
    // The test does not insist on a question in each mode; without this check, first() would be
    // called on an empty list.
    if (!outlet.ids.isEmpty()) {
        QXmppDiscoveryIq info;
        info.setId(outlet.ids.first());
        info.setType(QXmppIq::Result);
        info.setFeatures({QStringLiteral("urn:xmpp:message-moderate:0")});
        retraction.handleInfo(info);
    }
    // Removes the question, so that the count below covers the warning's request alone.
    outlet.sent.clear();
    retraction.warned(message(QStringLiteral("ola"), QString(), QStringLiteral("warned"), 0),
                      QStringLiteral("a warning"));
    // The quotes around the id make it match a whole attribute value, not a piece of the reason's
    // text.
    EXPECT_EQ(outlet.sent.size() == 1 && outlet.sent.first().contains(QStringLiteral("\"warned\"")),
              GetParam().warningRetracted);
    outlet.sent.clear();
    retraction.kicked(message(QStringLiteral("ola"), QString(), QStringLiteral("kicked"), 1),
                      QStringLiteral("a kick"), false);
    EXPECT_EQ(outlet.sent.size() == 1 && outlet.sent.first().contains(QStringLiteral("\"kicked\"")),
              GetParam().kickRetracted);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, RetractionModeTest,
    ::testing::Values(ModeCase{"never", RetractionSettings::When::Never, false, false},
                      ModeCase{"kicked", RetractionSettings::When::Kicked, true, false},
                      ModeCase{"offences", RetractionSettings::When::Offences, true, true}),
    [](const ::testing::TestParamInfo<ModeCase> &info) { return std::string(info.param.name); });

// Retracts on a kick, and on a ban looks back 10 minutes as well.
class RecentRetractionTest : public MessageRetractionTest {
protected:
    RecentRetractionTest()
        : MessageRetractionTest({RetractionSettings::When::Kicked, 10})
    {}
};

TEST_F(RecentRetractionTest, ABanRetractsThatAddressesMessagesOfTheLastMinutesAlone)
{
    joinRoomOffering({QStringLiteral("urn:xmpp:message-moderate:0")});
    // The ban falls at minute 11, so the look-back reaches to minute 1: minute 0 is too old,
    // minute 7 is not. The address decides, not the nick: "ola" from x@b is spared, "ola2" from
    // ola@b is not.
    const struct {
        const char *id;
        const char *nick;
        const char *jid;
        int minute;
        bool retracted;
    } seen[] = {
        {"too-old", "ola", "ola@b", 0, false},
        {"other-person", "eve", "eve@b", 5, false},
        {"same-nick-other-jid", "ola", "x@b", 6, false},
        {"other-nick", "ola2", "ola@b", 7, true},
        {"recent", "ola", "ola@b", 9, true},
        {"banned-for", "ola", "ola@b", 11, true},
    };
    // The message that brings the ban is also among those seen, as it would be in a room.
    for (const auto &each : seen)
        m_retraction.messageSeen(message(QLatin1String(each.nick), QLatin1String(each.jid),
                                         QLatin1String(each.id), each.minute));
    m_retraction.kicked(
        message(QStringLiteral("ola"), QStringLiteral("ola@b"), QStringLiteral("banned-for"), 11),
        QStringLiteral("no links"), true);
    const QString all = m_outlet.sent.join(QLatin1Char('\n'));
    for (const auto &each : seen)
        EXPECT_EQ(all.contains(QStringLiteral("id=\"%1\"").arg(QLatin1String(each.id))),
                  each.retracted)
            << each.id;
    // Three requests for three ids: the message banned for is both remembered and passed to
    // kicked(), yet it is retracted once.
    EXPECT_EQ(m_outlet.sent.size(), 3);
}

TEST_F(RecentRetractionTest, AKickLeavesTheEarlierMessagesAlone)
{
    joinRoomOffering({QStringLiteral("urn:xmpp:message-moderate:0")});
    // Same address and only a minute older, so a ban would have taken it along; the false below is
    // what spares it.
    m_retraction.messageSeen(
        message(QStringLiteral("ola"), QStringLiteral("ola@b"), QStringLiteral("earlier"), 1));
    m_retraction.kicked(
        message(QStringLiteral("ola"), QStringLiteral("ola@b"), QStringLiteral("kicked-for"), 2),
        QStringLiteral("no links"), false);
    ASSERT_EQ(m_outlet.sent.size(), 1);
    EXPECT_TRUE(m_outlet.sent.first().contains(QStringLiteral("id=\"kicked-for\"")));
}

} // namespace
