// Kick stanzas whose room, nick or reason holds a character no XML document may
// hold. The fuzzer found lone surrogates passing the stanza's XML check and going out:
// QXmlStreamReader reads a QString through UTF-8, where a lone surrogate becomes "?",
// and reports no error for it.

#include "tests/guard/guard_fixture.h"

#include "services/settings_keys.h"

namespace {

class UnsendableStanzaTest : public PluginFixture {
protected:
    void SetUp() override
    {
        PluginFixture::SetUp();
        ASSERT_TRUE(start());
        setChecked(SettingKey::banLinks, true);
    }

    // Kicks `nick` in `room` for a link, with warnings off; returns the log lines.
    QStringList kick(const QString &room, const QString &nick, const QString &reason)
    {
        setText(SettingKey::rooms, room);
        setText(SettingKey::linkKickText, reason);
        sent.clear();
        takeLog();
        say(room, nick, "www.x");
        return takeLog();
    }
};

QString around(ushort unit) { return QString("a") + QChar(unit) + "b"; }

bool refusedStanzaLogged(const QStringList &lines)
{
    for (const QString &line : lines) {
        if (line.startsWith("<p to=\"") && line.endsWith("/></x></p>Niepoprawny node ! \n"))
            return true;
    }
    return false;
}

TEST_F(UnsendableStanzaTest, ValueThatCannotBeXmlIsLoggedAsRefusedAndNotSent)
{
    static const struct {
        const char *name;
        ushort unit;
    } characters[] = {
        {"lone high surrogate", 0xd800},
        {"lone low surrogate", 0xdfff},
        {"U+FFFE", 0xfffe},
        {"U+FFFF", 0xffff},
        {"U+0001", 0x0001},
    };
    enum class Place { Room, Nick, Reason };
    static const struct {
        const char *name;
        Place place;
    } places[] = {{"room", Place::Room}, {"nick", Place::Nick}, {"reason", Place::Reason}};

    for (const auto &character : characters) {
        for (const auto &place : places) {
            const QString bad = around(character.unit);
            const QString room = place.place == Place::Room ? bad : QString("lobby");
            const QString nick = place.place == Place::Nick ? bad : QString("ola");
            const QString reason = place.place == Place::Reason ? bad : QString("links kicked");
            const QStringList lines = kick(room, nick, reason);
            EXPECT_TRUE(sentStanzas().isEmpty()) << character.name << " in the " << place.name;
            EXPECT_TRUE(refusedStanzaLogged(lines)) << character.name << " in the " << place.name;
        }
    }
}

TEST_F(UnsendableStanzaTest, SurrogatesInPairsAreSentAndReadBack)
{
    // U+1F600 and U+10FFFF, each a high surrogate followed by a low one.
    const QString nick =
        QString("a") + QChar(0xd83d) + QChar(0xde00) + QChar(0xdbff) + QChar(0xdfff) + "b";
    const QStringList lines = kick("lobby", nick, "links kicked");
    ASSERT_EQ(sentStanzas().size(), 1);
    EXPECT_FALSE(refusedStanzaLogged(lines));
    EXPECT_EQ(readKick(sentStanzas().at(0)).nick, nick);
}

} // namespace
