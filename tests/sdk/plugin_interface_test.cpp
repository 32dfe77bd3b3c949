/*
 * Exercises the plug-in side of the SDK against the host: connecting handlers and delivering
 * signals to them, looking up settings fields by key, listing protocols, and the order of the
 * virtual functions. RecordingPlugin writes each handler call to one static list, which the tests
 * compare after firing signals from "src". Connections and refusals are kept by VeskHost across
 * tests, so the fixture resets them before each one. The layout test at the end needs no plug-in
 * object; it reads slot numbers out of member pointers.
 */
#include "tests/support/qt_printers.h"
#include "vesk_host.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// A plug-in that records which of its handlers ran.
class RecordingPlugin : public VeskPlugin {
public:
    // Every instance starts with one field, key "text" and value "initial", which the preference
    // tests rely on.
    explicit RecordingPlugin(const char *name)
        : m_name(name)
    {
        addPluginSettingsField(VeskField::textEdit("Label", "text", "initial", ""));
    }

    QString getPluginName() override { return m_name; }
    QString getDisplayName() override { return m_name; }
    QString getInfoText(qint32) override { return QString(); }
    QString getAuthor() override { return QString(); }
    QString getDescription() override { return QString(); }
    int getVersion() override { return 1; }
    QString getHomepage() override { return QString(); }
    QString getEmail() override { return QString(); }

    // The text of the first argument is added after a blank, so a signal without arguments leaves
    // an entry that ends in a blank, such as "a.first tick ".
    void first(const QString &signal, QList<VeskArg> &args)
    {
        calls << m_name + ".first " + signal + " " +
                     (args.isEmpty() ? "" : args.front().toString());
    }
    void second(const QString &signal, QList<VeskArg> &) { calls << m_name + ".second " + signal; }
    // Connects during a delivery, to the very signal "tick" that is being delivered.
    void connectSecond(const QString &, QList<VeskArg> &)
    {
        calls << m_name + ".connectSecond";
        slotConnect("src", "tick", static_cast<Handler>(&RecordingPlugin::second));
    }

    // Lets a test register a field after construction, even after its key has already been asked
    // for.
    void addField(const VeskField &field) { addPluginSettingsField(field); }

    // Shared by all instances, so the order of calls across several plug-ins can be compared;
    // SetUp empties it.
    static QStringList calls;

private:
    QString m_name;
};

QStringList RecordingPlugin::calls;

class PluginInterfaceTest : public ::testing::Test {
protected:
    // A refusal set by one test would otherwise still be in force in the next, as would its
    // connections.
    void SetUp() override
    {
        VeskHost::disconnectAll();
        VeskHost::acceptAllConnections();
        RecordingPlugin::calls.clear();
    }
    void TearDown() override { VeskHost::disconnectAll(); }

    // The list is taken by value because handlers receive it by non-const reference and need one
    // they may change.
    void fire(const char *signal, QList<VeskArg> args = {}) { VeskHost::fire("src", signal, args); }

    // The cast turns a member pointer of the derived class into one of the base class. Calling
    // through it is valid only on an object that really is a RecordingPlugin.
    static constexpr auto first = static_cast<VeskPlugin::Handler>(&RecordingPlugin::first);
    static constexpr auto second = static_cast<VeskPlugin::Handler>(&RecordingPlugin::second);
};

TEST_F(PluginInterfaceTest, SameConnectionTwiceDeliversOnce)
{
    RecordingPlugin a("a");
    EXPECT_TRUE(a.slotConnect("src", "tick", first));
    // Repeating a connection still reports success, although no second one is made.
    EXPECT_TRUE(a.slotConnect("src", "tick", first));
    EXPECT_EQ(VeskHost::connections().size(), 1);
    fire("tick", {VeskArg("x")});
    EXPECT_EQ(RecordingPlugin::calls, QStringList{"a.first tick x"});
}

TEST_F(PluginInterfaceTest, HandlersRunInConnectionOrderForTheirSignalOnly)
{
    RecordingPlugin a("a");
    RecordingPlugin b("b");
    b.slotConnect("src", "tick", second);
    a.slotConnect("src", "tick", first);
    a.slotConnect("src", "tock", second);
    a.slotConnect("other", "tick", second);
    fire("tick");
    // The order is that of connecting, b before a, not of construction. The connections to "tock"
    // and to source "other" stay silent.
    EXPECT_EQ(RecordingPlugin::calls, (QStringList{"b.second tick", "a.first tick "}));
}

TEST_F(PluginInterfaceTest, ConnectionMadeDuringDeliveryTakesEffectFromTheNextSignal)
{
    RecordingPlugin a("a");
    a.slotConnect("src", "tick", static_cast<VeskPlugin::Handler>(&RecordingPlugin::connectSecond));
    fire("tick");
    EXPECT_EQ(RecordingPlugin::calls, QStringList{"a.connectSecond"});
    fire("tick");
    // On the second signal connectSecond runs again and asks for a connection that already exists.
    // That adds nothing, so "second" runs once, through the connection made during the first
    // signal.
    EXPECT_EQ(RecordingPlugin::calls,
              (QStringList{"a.connectSecond", "a.connectSecond", "a.second tick"}));
}

TEST_F(PluginInterfaceTest, RefusedConnectionIsNotMade)
{
    RecordingPlugin a("a");
    // A refusal holds for one pair of source and signal: "tock" from the same source can still be
    // connected.
    VeskHost::refuseConnections("src", "tick");
    EXPECT_FALSE(a.slotConnect("src", "tick", first));
    EXPECT_TRUE(a.slotConnect("src", "tock", first));
    fire("tick");
    EXPECT_TRUE(RecordingPlugin::calls.isEmpty());
}

TEST_F(PluginInterfaceTest, DestroyedPluginIsDisconnected)
{
    {
        RecordingPlugin gone("gone");
        gone.slotConnect("src", "tick", first);
    }
    EXPECT_TRUE(VeskHost::connections().isEmpty());
    // Firing after the plug-in has gone shows that no handler is called on the destroyed object.
    fire("tick");
    EXPECT_TRUE(RecordingPlugin::calls.isEmpty());
}

TEST_F(PluginInterfaceTest, PluginPrefIsACopyOfTheCurrentValue)
{
    RecordingPlugin a("a");
    VeskField pref = a.getPluginPref("text");
    EXPECT_EQ(pref.getText(), "initial");
    // Only the local copy changes; the next read still comes from the plug-in's own field.
    VeskHostFields::setText(pref, "changed locally");
    EXPECT_EQ(a.getPluginPref("text").getText(), "initial");

    // settingsField gives a pointer to the stored field, so this change is seen by later reads
    // until resetSettings brings back the registered value.
    VeskHostFields::setText(*VeskHost::settingsField(a, "text"), "changed by the host");
    EXPECT_EQ(a.getPluginPref("text").getText(), "changed by the host");
    VeskHost::resetSettings(a);
    EXPECT_EQ(a.getPluginPref("text").getText(), "initial");
}

TEST_F(PluginInterfaceTest, PrefIsFoundByTheKeyTextWhereverItLives)
{
    RecordingPlugin a("a");
    // One buffer, its text changed between reads: each read answers for the text it holds.
    QChar buffer[4] = {'t', 'e', 'x', 't'};
    // fromRawData does not copy: the string reads the buffer itself, so writing to the buffer
    // changes the key while its address and length stay the same. A lookup that trusted the
    // address alone would give the earlier answer.
    const QString key = QString::fromRawData(buffer, 4);
    EXPECT_EQ(a.getPluginPref(key).getText(), "initial");
    buffer[0] = 'n';
    EXPECT_EQ(VeskHostFields::kind(a.getPluginPref(key)), VeskHostFields::Kind::None);
    buffer[0] = 't';
    EXPECT_EQ(a.getPluginPref(key).getText(), "initial");

    // A key of its own text, changed in place between reads.
    QString own = QString("te") + "xt";
    EXPECT_EQ(a.getPluginPref(own).getText(), "initial");
    // Writing through operator[] copies the text first if it is shared, so the text changes in
    // place only while nobody else holds it.
    own[0] = 'n';
    EXPECT_EQ(VeskHostFields::kind(a.getPluginPref(own)), VeskHostFields::Kind::None);
    own[0] = 't';
    EXPECT_EQ(a.getPluginPref(own).getText(), "initial");

    // Many keys of their own, kept alive together, more than the lookup remembers.
    QStringList keys;
    // Every third key, 100 of the 300, spells "text" in a buffer of its own; the others match no
    // field.
    for (int i = 0; i < 300; ++i)
        keys << (i % 3 == 0 ? QString("te") + "xt" : "no " + QString::number(i));
    // The second round asks for each key again after all the others have been through the lookup.
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < keys.size(); ++i)
            EXPECT_EQ(a.getPluginPref(keys.at(i)).getText(), i % 3 == 0 ? "initial" : "")
                << keys.at(i).toStdString();
    }

    // Asked for before it exists, then registered: found from then on.
    const QString later = QStringLiteral("later");
    // This miss must not be remembered as the answer once the field exists.
    EXPECT_EQ(a.getPluginPref(later).getText(), QString());
    a.addField(VeskField::textEdit("Later", "later", "added", ""));
    EXPECT_EQ(a.getPluginPref(later).getText(), "added");
    // A second field under a taken key changes nothing: the first one answers.
    a.addField(VeskField::textEdit("Again", "text", "second", ""));
    EXPECT_EQ(a.getPluginPref(QStringLiteral("text")).getText(), "initial");
}

TEST_F(PluginInterfaceTest, KeysAskedForBeforeTheyAreRegisteredAreFoundAfter)
{
    // The empty key among them, and up to enough keys that the lookup grows for them.
    for (int count = 0; count <= 40; ++count) {
        // Each count gets a fresh plug-in, so its lookup starts without the keys of the round
        // before. With count 0 only the empty key is asked for.
        RecordingPlugin a("a");
        QStringList keys{QString()};
        for (int i = 0; i < count; ++i)
            keys << "k" + QString::number(i);
        // Every key is missed once before any is registered, so each later hit has to replace an
        // earlier miss.
        for (const QString &key : keys)
            EXPECT_EQ(VeskHostFields::kind(a.getPluginPref(key)), VeskHostFields::Kind::None)
                << count << " keys, " << key.toStdString();
        for (const QString &key : keys)
            a.addField(VeskField::textEdit("Late", key, "value of " + key, ""));
        // Reading starts only after the last field was added, so the first ones must still be
        // found after all later additions.
        for (const QString &key : keys)
            EXPECT_EQ(a.getPluginPref(key).getText(), "value of " + key)
                << count << " keys, " << key.toStdString();
    }
}

TEST_F(PluginInterfaceTest, KeyDifferingInAnyOneUnitIsAnotherKey)
{
    RecordingPlugin a("a");
    const QString registered = QStringLiteral("a_rather_long_key_9");
    a.addField(VeskField::textEdit("Long", registered, "long", ""));
    EXPECT_EQ(a.getPluginPref(registered).getText(), "long");
    for (int index = 0; index < registered.size(); ++index) {
        QString other = registered;
        // Flipping the lowest bit gives a neighbouring character and keeps the length: 'a' (0x61)
        // becomes '`' (0x60), '9' (0x39) becomes '8' (0x38). As each position is tried in turn, a
        // comparison that skipped any of them would fail.
        other[index] = QChar(other[index].unicode() ^ 1);
        EXPECT_EQ(VeskHostFields::kind(a.getPluginPref(other)), VeskHostFields::Kind::None)
            << other.toStdString();
    }
    // A key one unit shorter is a different key too, even though all its characters match.
    EXPECT_EQ(VeskHostFields::kind(a.getPluginPref(registered.left(registered.size() - 1))),
              VeskHostFields::Kind::None);
}

TEST_F(PluginInterfaceTest, KeyIsTheTextItHadWhenRegistered)
{
    RecordingPlugin a("a");
    // Registered from characters the plug-in goes on to rewrite.
    QChar buffer[4] = {'l', 'e', 'n', 't'};
    a.addField(VeskField::textEdit("Lent", QString::fromRawData(buffer, 4), "lent", ""));
    // The buffer now reads "rent", but the field must still answer to "lent", so registering has
    // to keep a copy of the characters.
    buffer[0] = 'r';
    EXPECT_EQ(a.getPluginPref(QStringLiteral("lent")).getText(), "lent");
    EXPECT_EQ(VeskHostFields::kind(a.getPluginPref(QStringLiteral("rent"))),
              VeskHostFields::Kind::None);
}

TEST_F(PluginInterfaceTest, AskingForAKeyKeepsNoHoldOnItsText)
{
    RecordingPlugin a("a");
    // Joined at run time, so the string begins as the only owner of its text; the check below
    // makes sure of that before the lookup.
    QString key = QString("te") + "xt";
    EXPECT_TRUE(key.isDetached());
    EXPECT_EQ(a.getPluginPref(key).getText(), "initial");
    // Nothing in the SDK shares the text afterwards: the plug-in's string still owns it
    // alone, before and after a reset of the settings.
    EXPECT_TRUE(key.isDetached());
    VeskHost::resetSettings(a);
    EXPECT_TRUE(key.isDetached());
    EXPECT_EQ(a.getPluginPref(key).getText(), "initial");
}

TEST_F(PluginInterfaceTest, UnknownPrefIsADefaultField)
{
    RecordingPlugin a("a");
    const VeskField pref = a.getPluginPref("no_such_key");
    EXPECT_EQ(VeskHostFields::kind(pref), VeskHostFields::Kind::None);
    EXPECT_EQ(pref.getText(), QString());
    EXPECT_FALSE(pref.isChecked());
    EXPECT_EQ(pref.getIntValue(), 0);
    EXPECT_EQ(pref.getSelectedId(), QString());
    // The host's access tells a missing field apart by a null pointer, whereas getPluginPref gives
    // a default field.
    EXPECT_EQ(VeskHost::settingsField(a, "no_such_key"), nullptr);
}

TEST_F(PluginInterfaceTest, ManagerListsProtocolsInRegistrationOrderOnce)
{
    VeskSimProtocol one("one", "u1");
    {
        VeskSimProtocol two("two", "u2");
        VeskHost::registerProtocol(&two);
        VeskHost::registerProtocol(&one);
        // Registering "two" again neither adds an entry nor moves it: it stays ahead of "one",
        // which was constructed earlier but registered later.
        VeskHost::registerProtocol(&two);
        const QList<VeskProtocol *> expected = {&two, &one};
        EXPECT_EQ(VeskPluginManager::getInstance()->getRegisteredProtocols(), expected);
        EXPECT_EQ(two.getPluginId(), "two");
        EXPECT_EQ(two.account()->getProtocol(), &two);
        EXPECT_EQ(two.account()->getUid(), "u2");
    }
    // A destroyed protocol leaves the list.
    EXPECT_EQ(VeskPluginManager::getInstance()->getRegisteredProtocols(),
              QList<VeskProtocol *>{&one});
    // "one" is still alive here, so this covers leaving the list by request, where "two" left it
    // by destruction.
    VeskHost::unregisterProtocol(&one);
    EXPECT_TRUE(VeskPluginManager::getInstance()->getRegisteredProtocols().isEmpty());
}

// The slot of a virtual function as the Itanium C++ ABI encodes it in a member pointer:
// one plus its byte offset in the virtual table.
template <typename MemberPointer>
int vtableSlot(MemberPointer member)
{
    // A member function pointer is two words in this ABI. The union of size check and memcpy reads
    // them without casting between unrelated types.
    struct {
        std::uintptr_t pointer;
        std::ptrdiff_t adjustment;
    } raw;
    static_assert(sizeof(raw) == sizeof(member));
    std::memcpy(&raw, &member, sizeof(raw));
    // For slot 2 with 8-byte pointers the first word is 1 + 2 * 8 = 17: 17 % 8 is 1, and (17 - 1)
    // / 8 gives 2 again.
    EXPECT_EQ(raw.pointer % sizeof(void *), 1u) << "not a virtual function";
    return static_cast<int>((raw.pointer - 1) / sizeof(void *));
}

TEST(VeskPluginLayoutTest, VirtualOperationsStandInTheMessengersOrder)
{
    // Callers built against this layout reach a function by its slot number, so adding, removing
    // or moving a virtual function shifts every one after it.
    EXPECT_EQ(vtableSlot(&VeskPlugin::getPluginName), 0);
    EXPECT_EQ(vtableSlot(&VeskPlugin::getDisplayName), 1);
    EXPECT_EQ(vtableSlot(&VeskPlugin::getInfoText), 2);
    EXPECT_EQ(vtableSlot(&VeskPlugin::getAuthor), 3);
    EXPECT_EQ(vtableSlot(&VeskPlugin::getDescription), 4);
    EXPECT_EQ(vtableSlot(&VeskPlugin::getVersion), 5);
    EXPECT_EQ(vtableSlot(&VeskPlugin::getHomepage), 6);
    EXPECT_EQ(vtableSlot(&VeskPlugin::getEmail), 7);
    EXPECT_EQ(vtableSlot(&VeskPlugin::getProvidedServices), 8);
    EXPECT_EQ(vtableSlot(&VeskPlugin::getSettingsTags), 9);
    EXPECT_EQ(vtableSlot(&VeskPlugin::getSettingsLinks), 10);
    EXPECT_EQ(vtableSlot(&VeskPlugin::getSearchPhrases), 11);
    EXPECT_EQ(vtableSlot(&VeskPlugin::getLicenseName), 12);
    EXPECT_EQ(vtableSlot(&VeskPlugin::setSttingsUi), 13);
    EXPECT_EQ(vtableSlot(&VeskPlugin::getRosterHandler), 14);
    // Slots 15 and 16: the destructor (complete and deleting, in this ABI).
    EXPECT_EQ(vtableSlot(&VeskPlugin::initPlugin), 17);
    EXPECT_EQ(vtableSlot(&VeskPlugin::unloadPlugin), 18);
    EXPECT_EQ(vtableSlot(&VeskPlugin::pluginPrefsUpdated), 19);
    // The protocol's own functions follow the plug-in's slots 0 to 19, so a virtual function added
    // to VeskPlugin would move these as well.
    EXPECT_EQ(vtableSlot(&VeskProtocol::sendConferenceMessage), 20);
    EXPECT_EQ(vtableSlot(&VeskProtocol::sendXml), 21);
}

} // namespace
