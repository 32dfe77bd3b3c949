// The two sanctions and the warn-then-kick flow, driven through the links rule: the
// warning message, the kick stanza as a parser reads it back, and the register.

#include "tests/guard/guard_fixture.h"

#include "guard/message_context.h"
#include "guard/notices.h"
#include "guard/sanctions.h"
#include "plugin/kestrix_plugin.h"
#include "registers/warned_register.h"
#include "services/settings_keys.h"

namespace {

using Lines = QStringList;

// `value` as a kick stanza holds it: the seven units that need one as their references.
QString plainlyEscaped(const QString &value)
{
    // Static, so the table is built once, although the tests below call this function many
    // thousands of times.
    static const QHash<ushort, QString> references{{'&', "&amp;"},  {'<', "&lt;"},  {'>', "&gt;"},
                                                   {'"', "&quot;"}, {'\t', "&#9;"}, {'\n', "&#10;"},
                                                   {'\r', "&#13;"}};
    QString escaped;
    // A unit without an entry falls back to itself, so "a&b" becomes "a&amp;b" and "ab" stays
    // "ab". This slow, plain form is the yardstick for kickStanza().
    for (const QChar unit : value)
        escaped += references.value(unit.unicode(), QString(unit));
    return escaped;
}

// Sets up the links rule with warnings left off: a test that wants the warn-then-kick flow calls
// warnFirst() itself, and in the others the first offence is already a kick.
class SanctionsTest : public GuardFixture {
protected:
    void SetUp() override
    {
        // The base set-up goes first; the links rule's settings are then laid over what it leaves.
        GuardFixture::SetUp();
        setChecked(SettingKey::banLinks, true);
        // The warning and kick texts differ, so the text of a sent call tells which sanction
        // produced it.
        setText(SettingKey::linkWarningText, "no links");
        setText(SettingKey::linkKickText, "links kicked");
    }
};

// The register carries the state between the messages: the warning puts the nick in, the kick
// takes it out, and so the third offence counts as a first one again.
TEST_F(SanctionsTest, WarnThenKickThenWarnAgain)
{
    warnFirst();
    // Id "2" stands for the 300 seconds expected in the stanza below.
    setSelectedId(SettingKey::banTime, "2");

    screen("ola", "www.x");
    // Fatal, because the checks that follow index into the list.
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent.at(0).kind, VeskProtocolCall::Kind::ConferenceMessage);
    EXPECT_EQ(sent.at(0).account, sim().account());
    EXPECT_EQ(sent.at(0).roomId, "lobby");
    EXPECT_EQ(sent.at(0).text, prefix("ola") + "no links");
    EXPECT_EQ(sent.at(0).formats, ownFormat(8));
    EXPECT_EQ(warnedDb, QStringList{"ola"});

    // The calls pile up in sent, so it is emptied before each offence to keep index 0 the newest.
    sent.clear();
    screen("ola", "www.x");
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent.at(0).kind, VeskProtocolCall::Kind::Xml);
    EXPECT_EQ(sent.at(0).account, sim().account());
    EXPECT_EQ(sent.at(0).xml, stanza("lobby", "ola", prefix("ola") + "links kicked", "300"));
    EXPECT_TRUE(warnedDb.isEmpty());

    sent.clear();
    screen("ola", "www.x");
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent.at(0).kind, VeskProtocolCall::Kind::ConferenceMessage);
    EXPECT_EQ(warnedDb, QStringList{"ola"});
}

// The register is compared after each step as an ordered list. Kicking ann at index 1 must leave
// ola at index 0, and later ola is kicked from behind ann, so removing the wrong entry shows at
// once.
TEST_F(SanctionsTest, TwoOffendersInterleavedAreEachWarnedKickedAndWarnedAgain)
{
    warnFirst();
    // ann is kicked while she stands behind ola in the register.
    const struct {
        const char *nick;
        bool kicked;
        QStringList warnedAfter;
    } steps[] = {
        {"ola", false, {"ola"}}, {"ann", false, {"ola", "ann"}},
        {"ann", true, {"ola"}},  {"ola", true, {}},
        {"ann", false, {"ann"}}, {"ola", false, {"ann", "ola"}},
        {"ola", true, {"ann"}},  {"ann", true, {}},
    };
    int step = 0;
    for (const auto &s : steps) {
        sent.clear();
        screen(s.nick, "www.x");
        ASSERT_EQ(sent.size(), 1) << "step " << step;
        if (s.kicked)
            EXPECT_EQ(sent.at(0).xml, stanza("lobby", s.nick, prefix(s.nick) + "links kicked"))
                << "step " << step;
        else
            EXPECT_EQ(sent.at(0).text, prefix(s.nick) + "no links") << "step " << step;
        EXPECT_EQ(warnedDb, s.warnedAfter) << "step " << step;
        ++step;
    }
}

TEST_F(SanctionsTest, WarningTakesTheFontSizeSetForTheVeryNextMessage)
{
    warnFirst();
    for (int size : {12, 1}) {
        setIntValue(SettingKey::warningFontSize, size);
        // Without this the second round would find ola already warned and kick her, and there
        // would be no message whose size could be checked.
        warnedDb.clear();
        sent.clear();
        screen("ola", "www.x");
        ASSERT_EQ(sentMessages().size(), 1) << size;
        EXPECT_EQ(sentMessages().at(0).formats, ownFormat(size)) << size;
    }
}

// The register is filled beforehand to show that it plays no part while warnings are off: ola is
// listed and eve is not, yet both are kicked, and the list stays as it was.
TEST_F(SanctionsTest, WarningsOffKickEveryOffenceAndLeaveTheRegister)
{
    warnedDb = QStringList{"ola", "ann"};
    for (int i = 0; i < 3; ++i)
        screen("ola", "www.x");
    screen("eve", "www.x");
    EXPECT_EQ(sentStanzas(), (QStringList{stanza("lobby", "ola", prefix("ola") + "links kicked"),
                                          stanza("lobby", "ola", prefix("ola") + "links kicked"),
                                          stanza("lobby", "ola", prefix("ola") + "links kicked"),
                                          stanza("lobby", "eve", prefix("eve") + "links kicked")}));
    EXPECT_TRUE(sentMessages().isEmpty());
    EXPECT_EQ(warnedDb, (QStringList{"ola", "ann"}));
}

// "99" is no known id and ends up as "0" in the stanza, the same as the item "0".
TEST_F(SanctionsTest, StanzaCarriesTheSelectedBanTime)
{
    static const struct {
        const char *id;
        const char *ex;
    } cases[] = {{"0", "0"}, {"3", "600"}, {"11", "2419200"}, {"99", "0"}};
    for (const auto &c : cases) {
        setSelectedId(SettingKey::banTime, c.id);
        sent.clear();
        screen("ola", "www.x");
        ASSERT_EQ(sentStanzas().size(), 1) << c.id;
        EXPECT_EQ(readKick(sentStanzas().at(0)).seconds, c.ex) << c.id;
    }
}

// Reading back through a parser tests more than well-formedness. XML turns a raw tab or line break
// in an attribute into a space, so those characters survive only as references; and a typed
// "&amp;" must come back as those five characters, not as "&".
TEST_F(SanctionsTest, ValuesAreEscapedAndReadBackUnchanged)
{
    static const struct {
        const char *name;
        const char *room;
        const char *nick;
        const char *reason;
    } cases[] = {
        {"quote", "lob\"by", "o\"la", "say \"no\""},
        {"ampersand", "lob&by", "o&la", "a & b; &amp;"},
        {"angle brackets", "lob<by>", "<ola>", "</i></x></p>"},
        {"tab", "lob\tby", "o\tla", "a\tb"},
        {"line feed and carriage return", "lob\nby", "o\nla\r", "a\nb\r\nc"},
        {"all at once", "a\"b&c<d>e\tf\ng", "o\"l&a<b>c\td\ne", "\"&<>\t\n\r"},
        {"non-ASCII", "pokój", "Łucja", "zażółć gęślą jaźń"},
    };
    for (const auto &c : cases) {
        // The message comes from the room named in this setting, so both change together in each
        // case.
        setText(SettingKey::rooms, c.room);
        setText(SettingKey::linkKickText, c.reason);
        sent.clear();
        say(c.room, c.nick, "www.x");
        ASSERT_EQ(sentStanzas().size(), 1) << c.name;
        const KickStanza kick = readKick(sentStanzas().at(0));
        EXPECT_EQ(kick.room, QString(c.room)) << c.name;
        EXPECT_EQ(kick.reason, prefix(c.nick) + c.reason) << c.name;
        EXPECT_EQ(kick.seconds, "0") << c.name;
        EXPECT_EQ(kick.nick, QString(c.nick)) << c.name;
    }
}

// Compares the exact text, since a parser would take "&#9;" and "&#x9;" for the same character.
// The arguments are room, nick, reason and seconds, but the reason and the seconds stand before
// the nick in the stanza.
TEST_F(SanctionsTest, EscapesAreTheEntitiesNamedForEachCharacter)
{
    EXPECT_EQ(kickStanza("r", "\"&<>\t\n\r", "x", "0"),
              "<p to=\"r\"><x><i rs=\"x\" ex=\"0\" i=\"&quot;&amp;&lt;&gt;&#9;&#10;&#13;\" "
              "a=\"4\"/></x></p>");
}

TEST_F(SanctionsTest, EveryOtherUnitOfTheBasicPlaneStandsAsItIs)
{
    // Each unit between others in every value, so that a unit escaped by mistake or a
    // reference cut short shows; a unit whose low byte is one of the seven too.
    for (uint code = 0; code <= 0xffff; ++code) {
        // The counter is wider than a QChar: a 16-bit one would wrap from 0xffff to 0 and the loop
        // would not end.
        const QChar unit{ushort(code)};
        // For '&' the value is "a&b&", expected as "a&amp;b&amp;": one unit in the middle and one
        // right before the closing quote.
        const QString value = QString("a") + unit + "b" + unit;
        const QString escaped = plainlyEscaped(value);
        // Control characters and lone surrogates are expected unchanged too, as building the
        // stanza does not judge them; refusal comes at sending. The fatal check stops at the first
        // wrong unit instead of reporting thousands.
        ASSERT_EQ(kickStanza(value, value, value, value),
                  "<p to=\"" + escaped + "\"><x><i rs=\"" + escaped + "\" ex=\"" + escaped +
                      "\" i=\"" + escaped + "\" a=\"4\"/></x></p>")
            << "U+" << QString::number(code, 16).toStdString();
    }
}

TEST_F(SanctionsTest, LongValuesAreEscapedWhereverTheUnitStands)
{
    // Values long enough to be read several units at a time: each unit at a place of its
    // own, and the seven (with units that share their low byte) at every place, alone,
    // side by side and at both ends.
    const auto stanzaWithReason = [](const QString &value) {
        // Room, nick and seconds stay empty, so just the reason varies.
        return "<p to=\"\"><x><i rs=\"" + plainlyEscaped(value) +
               "\" ex=\"\" i=\"\" a=\"4\"/></x></p>";
    };
    constexpr int length = 27;
    for (uint code = 0; code <= 0xffff; ++code) {
        QString value(length, 'x');
        // The remainder spreads the units over all 27 places: '&' is 38 and lands at 11, '<' is 60
        // and lands at 6.
        value[int(code % length)] = QChar(ushort(code));
        ASSERT_EQ(kickStanza("", "", value, ""), stanzaWithReason(value))
            << "U+" << QString::number(code, 16).toStdString();
    }
    // The last three share their low byte with '&' (0x26), '<' (0x3c) and '"' (0x22), so a
    // comparison that looks at the low byte alone would escape them by mistake.
    const QString units = QString("&<>\"\t\n\r") + QChar(0x0126) + QChar(0x263c) + QChar(0xff22);
    for (const QChar unit : units) {
        for (int place = 0; place < length; ++place) {
            // The first background leaves the unit alone among plain letters, the second surrounds
            // it with copies of itself.
            for (const QString &value : {QString(length, 'x'), QString(length, unit)}) {
                QString changed = value;
                changed[place] = unit;
                // The '&' right after the unit tests two neighbours that differ. At the last
                // place, 26, there is no next one, and the unit itself ends the value.
                if (place + 1 < length)
                    changed[place + 1] = '&';
                ASSERT_EQ(kickStanza("", "", changed, ""), stanzaWithReason(changed))
                    << "U+" << QString::number(unit.unicode(), 16).toStdString() << " at " << place;
            }
        }
    }
}

TEST_F(SanctionsTest, KickWithANoticeIsTheKickWithThatNoticeMadeFirst)
{
    // Both ways of handing SendKick its reason send and log the same stanza, whatever
    // the nick and the setting's text hold.
    setSelectedId(SettingKey::banTime, "3");
    // The context is filled by hand so that SendKick() can be called directly, without a message
    // passing through the rules.
    MessageContext context;
    context.plugin = &kestrixPlugin;
    context.connection = sim().account();
    context.protocol = &sim();
    context.roomId = "lob\"by";
    context.infoBanner = infoBanner();
    // Holds the seven escaped characters, a letter beyond Latin-1 and a surrogate pair, all of
    // which XML can carry, so the stanza is still sent.
    const QString oddNick = QString("a\"&<>\t\n\rb") + QChar(0x142) + QChar(0xd83d) + QChar(0xde00);
    for (const QString &nick : {QString("ola"), QString(), oddNick}) {
        for (const QString &text : {QString("links kicked"), QString(), QString("<&>\"")}) {
            const std::string where = (nick + " / " + text).toStdString();
            context.nick = nick;
            sent.clear();
            takeLog();
            SendKick(context, ruleNotice(context, text));
            const QStringList madeFirst = takeLog();
            SendKick(context, NoticeReason{text});
            const QStringList writtenInPlace = takeLog();
            ASSERT_EQ(sentStanzas().size(), 2) << where;
            EXPECT_EQ(sentStanzas().at(1), sentStanzas().at(0)) << where;
            EXPECT_EQ(readKick(sentStanzas().at(1)).reason, prefix(nick) + text) << where;
            EXPECT_EQ(writtenInPlace, madeFirst) << where;
            // Guards the comparison above, which two empty logs would pass as well.
            EXPECT_FALSE(madeFirst.isEmpty()) << where;
        }
    }
}

// U+0001 may not appear in an XML 1.0 document, not even as a reference, so no escaping could make
// this nick sendable.
TEST_F(SanctionsTest, StanzaThatIsNotXmlIsLoggedAsRefusedAndNotSent)
{
    warnFirst();
    const QString nick = QString("a") + QChar(1) + "b";
    // Listed as warned beforehand, so that a single offence leads straight to the kick.
    warnedDb = QStringList{nick};
    const Lines lines = ruleLines(screen(nick, "www.x"));
    const QString logged = asLogged(stanza("lobby", nick, prefix(nick) + "links kicked"));
    // The stanza is logged without a line end, so the refusal follows it on the same line. The
    // removal from the register is logged after the attempt to send.
    EXPECT_EQ(lines, (Lines{"checking links active \n", "warning for links acrive \n",
                            "msg containg prohibited values \n",
                            "Found user in warned db at specified index \n",
                            "Found user in warned db at specified index \n",
                            "User is in warned database - kicking for links in msg \n",
                            logged + "Niepoprawny node ! \n", "Removing user form warned db \n"}));
    EXPECT_TRUE(sent.isEmpty());
    // Removed all the same: the next offence is warned again.
    EXPECT_TRUE(warnedDb.isEmpty());
}

TEST_F(SanctionsTest, LogLineAfterAStanzaContinuesIt)
{
    warnFirst();
    warnedDb = QStringList{"ola"};
    const Lines lines = ruleLines(screen("ola", "www.x"));
    ASSERT_FALSE(lines.isEmpty());
    // When the stanza is accepted, the next text logged is the removal, and it lands on the
    // stanza's line in the same way.
    EXPECT_EQ(lines.last(), asLogged(stanza("lobby", "ola", prefix("ola") + "links kicked")) +
                                "Removing user form warned db \n");
}

// An empty nick does not enter the register, so the second and third offences find no earlier
// warning and are treated as the first.
TEST_F(SanctionsTest, EmptyNickIsWarnedAtEveryOffenceAndNeverKicked)
{
    warnFirst();
    for (int i = 0; i < 3; ++i)
        screen("", "www.x");
    EXPECT_EQ(sentMessages().size(), 3);
    EXPECT_TRUE(sentStanzas().isEmpty());
    EXPECT_TRUE(warnedDb.isEmpty());
}

TEST_F(SanctionsTest, KickGoesOutThroughTheMessagesOwnProtocol)
{
    VeskSimProtocol &second = addProtocol("second", "you");
    VeskHost::disconnectAll();
    ASSERT_TRUE(start());
    // The message arrives through the second protocol, and the account checked below tells which
    // of the two took the stanza.
    say("lobby", "ola", "www.x", formatRun(10), &second);
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent.at(0).kind, VeskProtocolCall::Kind::Xml);
    EXPECT_EQ(sent.at(0).account, second.account());
}

} // namespace
