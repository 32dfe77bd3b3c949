// Moderation on its own: the room admin requests it sends for kicks, bans and lifts,
// read back from an outlet in place of the connection; the server's answers built here;
// and what the operator reads, on the output and as notes.
#include "host/live/room_moderation.h"

#include "tests/host/live/captured_console.h"
#include "tests/host/live/event_wait.h"
#include "tests/host/live/file_size_limit.h"
#include "tests/support/qt_printers.h"

#include <QXmppDataForm.h>
#include <QXmppMucIq.h>
#include <QXmppPresence.h>

#include <QBuffer>
#include <QDomDocument>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QXmlStreamWriter>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>

namespace {

const QString room = QStringLiteral("lobby@muc");

// Takes the place of the connection: requests are kept in lists instead of being sent, and a test
// answers them by their index. Admin and owner requests are counted separately, so index 0 exists
// in both lists.
class RecordingOutlet : public StanzaOutlet {
public:
    bool isOpen() const override { return open; }

    // Set to false, it makes post() refuse stanzas, as a closed connection does.
    bool open = true;
    // Runs before the stanza is recorded, so a test can look at the state of things at the very
    // moment of sending.
    std::function<void()> beforeSending;
    QList<QXmppMucAdminIq> sent;      // room admin requests
    QList<QXmppMucOwnerIq> ownerSent; // room configuration requests
    // Grows together with `sent` and `unsentHandlers`; owner requests are entered in none of the
    // three. A test that clears one list and not the others loses the matching indexes.
    QList<OutgoingKind> kinds;
    // What the outlet would say later of each stanza it took, in the order taken.
    QList<UnsentHandler> unsentHandlers;

protected:
    bool post(std::unique_ptr<QXmppStanza> stanza, OutgoingKind kind, UnsentHandler unsent) override
    {
        if (!open)
            return false;
        if (beforeSending)
            beforeSending();
        // The pointer cast asks whether this is an owner request and gives null if not.
        if (const auto *owner = dynamic_cast<const QXmppMucOwnerIq *>(stanza.get())) {
            ownerSent << *owner;
            return true;
        }
        // The reference cast throws for another type, so a stanza that is neither an owner nor an
        // admin request fails the test instead of being lost.
        sent << dynamic_cast<const QXmppMucAdminIq &>(*stanza);
        kinds << kind;
        unsentHandlers << unsent;
        return true;
    }
};

// The stanza as it comes off the wire, as the moderation reads answers.
QDomElement elementOf(const QXmppStanza &stanza)
{
    QByteArray xml;
    QBuffer buffer(&xml);
    buffer.open(QIODevice::WriteOnly);
    QXmlStreamWriter writer(&buffer);
    stanza.toXml(&writer);
    QDomDocument document;
    // Namespaces are processed, as they are for stanzas read from a connection; without this the
    // parsed elements would carry none.
    EXPECT_TRUE(document.setContent(xml, true)) << xml.constData();
    return document.documentElement();
}

// The value's type has to suit the field's: a bool for a boolean field, a string list for one with
// several addresses.
QXmppDataForm::Field formField(QXmppDataForm::Field::Type type, const char *key,
                               const QVariant &value)
{
    QXmppDataForm::Field field(type);
    field.setKey(QLatin1String(key));
    field.setValue(value);
    return field;
}

} // namespace

// Joins the real roster, lift state, output and moderation; the outlet and the console are the
// replaced ends. The state file lies in a temporary folder, so tests can compare the lifts in
// memory (m_lifts) with those on disk (liftsOnDisk()).
class RoomModerationTest : public ::testing::Test {
protected:
    RoomModerationTest()
        : m_calls(CallOutput::Format::Text, m_printed.console())
        , m_output(m_calls, m_printed.console(), QStringLiteral("bot"))
        , m_lifts(statePath())
        , m_roster({room}, QStringLiteral("bot"))
        , m_moderation(m_roster, m_lifts, m_output, m_outlet)
    {}

    QString statePath() const { return m_folder.filePath(QStringLiteral("state.json")); }

    // Puts an occupant into the roster by way of a presence, as a room announces one. An empty
    // `realJid` stands for a room that hides real addresses. The affiliation is the one a timed
    // ban has to give back later.
    void join(const QString &nick, const QString &realJid,
              QXmppMucItem::Affiliation affiliation = QXmppMucItem::NoAffiliation)
    {
        QXmppPresence presence;
        presence.setFrom(room + QLatin1Char('/') + nick);
        QXmppMucItem item;
        item.setJid(realJid);
        item.setAffiliation(affiliation);
        item.setRole(QXmppMucItem::ParticipantRole);
        presence.setMucItem(item);
        m_roster.apply(presence);
    }

    // `seconds` is text: "0" asks for a plain kick, "60" for a ban of one minute.
    void kick(const QString &nick, const QString &seconds)
    {
        m_moderation.carryOut({room, nick, seconds, QStringLiteral("no links")});
    }

    // Saves at once, so memory and file agree when the test proper begins. Lifts added before with
    // m_lifts.add() are written by the same save.
    void addLift(const QString &jid, const QString &affiliation, const QDateTime &until)
    {
        m_lifts.add({room, jid, affiliation, until});
        QString error;
        ASSERT_TRUE(m_lifts.save(&error)) << error.toStdString();
    }

    // The server's answer to the request sent `index`-th.
    void accept(int index) { answer(answerTo(index, QXmppIq::Result)); }
    void refuse(int index, QXmppStanza::Error::Condition condition)
    {
        // value() gives a default-made request for an index that was not sent, so a wrong index
        // leads to a failed expectation and not to a crash.
        answer(refusal(m_outlet.sent.value(index).id(), condition));
    }
    // The room's list of banned addresses, in answer to the request sent `index`-th.
    void answerOutcasts(int index, const QStringList &jids)
    {
        QXmppMucAdminIq iq;
        iq.setType(QXmppIq::Result);
        iq.setId(m_outlet.sent.value(index).id());
        iq.setFrom(room);
        QList<QXmppMucItem> items;
        for (const QString &jid : jids) {
            // An entry carries the address and the outcast affiliation but no nick, since banned
            // people are not in the room.
            QXmppMucItem item;
            item.setJid(jid);
            item.setAffiliation(QXmppMucItem::OutcastAffiliation);
            items << item;
        }
        iq.setItems(items);
        answer(iq);
    }
    // The answer to the configuration request sent `index`-th: `form`, or an empty result.
    void answerOwner(int index, const QXmppDataForm &form = QXmppDataForm())
    {
        QXmppMucOwnerIq iq;
        iq.setType(QXmppIq::Result);
        iq.setId(m_outlet.ownerSent.value(index).id());
        iq.setFrom(room);
        // With the default argument the form is empty, which is how a server confirms a submitted
        // configuration.
        iq.setForm(form);
        answer(iq);
    }
    void refuseOwner(int index, QXmppStanza::Error::Condition condition)
    {
        answer(refusal(m_outlet.ownerSent.value(index).id(), condition));
    }
    // Whether the moderation took `iq` for an answer to one of its requests.
    bool answer(const QXmppIq &iq) { return m_moderation.handleAnswer(elementOf(iq)); }

    // The first item of a request. A request that is missing gives an empty item, so tests that
    // rely on an item check the number of requests first or compare a value that an empty item
    // lacks.
    QXmppMucItem sentItem(int index) const { return m_outlet.sent.value(index).items().value(0); }

    QList<PendingLift> liftsOnDisk() const
    {
        // Reads the file with a LiftState of its own, so the result is what a restarted program
        // would find and not what m_lifts holds in memory.
        LiftState saved(statePath());
        QString error;
        EXPECT_TRUE(saved.load(&error)) << error.toStdString();
        return saved.lifts();
    }

    // The order of the members is the order of their construction: statePath() needs m_folder
    // before m_lifts is made, the outputs need m_printed, and m_moderation comes last because it
    // is given the four before it. On destruction it therefore goes first.
    QTemporaryDir m_folder;
    CapturedConsole m_printed;
    CallOutput m_calls;
    LiveOutput m_output;
    LiftState m_lifts;
    RoomRoster m_roster;
    RecordingOutlet m_outlet;
    RoomModeration m_moderation;

private:
    QXmppIq answerTo(int index, QXmppIq::Type type) const
    {
        QXmppIq iq(type);
        iq.setId(m_outlet.sent.value(index).id());
        iq.setFrom(room);
        return iq;
    }
    // Shared by refuse() and refuseOwner(), which differ in the list they take the id from. The
    // condition ends up in the printed line, such as "forbidden".
    static QXmppIq refusal(const QString &id, QXmppStanza::Error::Condition condition)
    {
        QXmppIq iq(QXmppIq::Error);
        iq.setId(id);
        iq.setFrom(room);
        iq.setError(QXmppStanza::Error(QXmppStanza::Error::Cancel, condition, QString()));
        return iq;
    }
};

// The lift must be saved before the ban is sent: if the program ended between the two in the other
// order, the ban would stay with nothing on disk to end it.
TEST_F(RoomModerationTest, ABanIsOnDiskBeforeItGoesOut)
{
    join(QStringLiteral("ola"), QStringLiteral("ola@home/phone"), QXmppMucItem::MemberAffiliation);
    QList<PendingLift> onDiskWhenSent;
    // Reads the file from within post(), so the list shows what was saved when the request went
    // out, not what was saved afterwards.
    m_outlet.beforeSending = [&] { onDiskWhenSent = liftsOnDisk(); };
    const QDateTime before = QDateTime::currentDateTimeUtc();
    kick(QStringLiteral("ola"), QStringLiteral("60"));

    ASSERT_EQ(m_outlet.sent.size(), 1);
    EXPECT_EQ(m_outlet.sent.first().to(), room);
    EXPECT_EQ(m_outlet.sent.first().type(), QXmppIq::Set);
    // The resource is cut off: "ola@home/phone" is banned as "ola@home", so that coming back from
    // another device does not help.
    EXPECT_EQ(sentItem(0).jid(), QStringLiteral("ola@home"));
    EXPECT_EQ(sentItem(0).affiliation(), QXmppMucItem::OutcastAffiliation);
    EXPECT_EQ(sentItem(0).reason(), QStringLiteral("no links"));
    // A ban names the address and a kick names the nick; the tests tell the two requests apart by
    // this.
    EXPECT_TRUE(sentItem(0).nick().isEmpty());
    ASSERT_EQ(onDiskWhenSent.size(), 1);
    EXPECT_EQ(onDiskWhenSent.first().room, room);
    EXPECT_EQ(onDiskWhenSent.first().jid, QStringLiteral("ola@home"));
    EXPECT_EQ(onDiskWhenSent.first().affiliation, QStringLiteral("member"));
    // One second of leeway on either side allows for the time between `before` and the kick and
    // for cut fractions of a second.
    EXPECT_GE(before.secsTo(onDiskWhenSent.first().until), 59);
    EXPECT_LE(before.secsTo(onDiskWhenSent.first().until), 61);

    // An accepted ban prints nothing and its lift stays on disk, because it is still needed when
    // the term ends.
    accept(0);
    EXPECT_EQ(m_printed.takeLines(), QStringList());
    EXPECT_EQ(liftsOnDisk().size(), 1);
}

// A timed ban needs a real address to ban and a saved lift to end it. Where one of them is
// missing, the person is removed by a kick, and the operator is told why.
TEST_F(RoomModerationTest, ABanThatCouldNotBeLiftedLaterBecomesAKickAndSaysSo)
{
    const struct {
        const char *name;
        const char *nick;
        const char *realJid;
        bool stateFolderGone;
        // Just the beginnings are compared, because the system's own error text follows in the
        // second case.
        QStringList noteStarts;
    } cases[] = {
        {"the room hides the real address",
         "ola",
         "",
         false,
         {QStringLiteral("vesk-host: the real address of ola in lobby@muc is not known (the "
                         "room does not show it to the bot): kicking instead of a ban of 60 s")}},
        {"the lift cannot be saved",
         "eve",
         "eve@home/pc",
         true,
         {QStringLiteral("vesk-host: STATE: cannot write it: "),
          QStringLiteral(
              "vesk-host: kicking eve instead of banning: the ban could not be recorded")}},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // With its folder removed the state file cannot be written. The folder is not made again,
        // so this case has to stay the last.
        if (testCase.stateFolderGone) {
            ASSERT_TRUE(m_folder.remove());
        }
        const QString nick = QLatin1String(testCase.nick);
        join(nick, QLatin1String(testCase.realJid));
        // Makes index 0 mean this case's request and not that of the case before.
        m_outlet.sent.clear();
        kick(nick, QStringLiteral("60"));

        ASSERT_EQ(m_outlet.sent.size(), 1);
        // A kick is the nick with the role none, and it leaves the address empty.
        EXPECT_EQ(sentItem(0).nick(), nick);
        EXPECT_EQ(sentItem(0).role(), QXmppMucItem::NoRole);
        EXPECT_EQ(sentItem(0).reason(), QStringLiteral("no links"));
        EXPECT_TRUE(sentItem(0).jid().isEmpty());
        // The lift must not stay in memory either: at its term it would undo a ban that was never
        // made.
        EXPECT_TRUE(m_lifts.lifts().isEmpty());
        EXPECT_FALSE(QFile::exists(statePath()));
        QStringList printed = m_printed.takeLines();
        // The temporary folder has another name in each run, so the path is replaced by a fixed
        // word before the comparison.
        printed.replaceInStrings(statePath(), QStringLiteral("STATE"));
        ASSERT_EQ(printed.size(), testCase.noteStarts.size()) << printed.join('\n').toStdString();
        for (int index = 0; index < printed.size(); ++index) {
            EXPECT_TRUE(printed.at(index).startsWith(testCase.noteStarts.at(index)))
                << printed.at(index).toStdString();
        }
    }
}

// The new ban first replaces the lift in memory and then fails to be saved. The replaced lift has
// to come back, or the earlier ban would lose its term and the affiliation it gives back.
TEST_F(RoomModerationTest, ARepeatBanThatCannotBeSavedKeepsTheEarlierLift)
{
    const QDateTime earlier = QDateTime::currentDateTimeUtc().addSecs(3600);
    // A state file far larger than what the console prints, so that a size limit can
    // stop the one and not the other.
    const int otherLifts = 500;
    for (int index = 0; index < otherLifts; ++index)
        m_lifts.add({room, QStringLiteral("p%1@home").arg(index), QStringLiteral("none"), earlier});
    // Saves the 500 other lifts along with this one, which becomes the last of 501 in the file.
    addLift(QStringLiteral("ola@home"), QStringLiteral("member"), earlier);
    join(QStringLiteral("ola"), QStringLiteral("ola@home/phone"));
    {
        // Allows half the size of the present file, so writing about as many lifts again fails
        // partway with EFBIG. The limit applies inside this block; the checks after it run without
        // it.
        FileSizeLimit fullDisk(static_cast<rlim_t>(QFileInfo(statePath()).size() / 2));
        kick(QStringLiteral("ola"), QStringLiteral("60"));
    }
    ASSERT_EQ(m_outlet.sent.size(), 1);
    EXPECT_EQ(sentItem(0).nick(), QStringLiteral("ola"));
    EXPECT_EQ(sentItem(0).role(), QXmppMucItem::NoRole);
    // The one-hour term and the member affiliation must be back in memory, not the 60 seconds of
    // the failed ban.
    const PendingLift *kept = m_lifts.find(room, QStringLiteral("ola@home"));
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->until, earlier);
    EXPECT_EQ(kept->affiliation, QStringLiteral("member"));
    // The file must still be whole, with the failed write having left its 501 entries in place.
    const QList<PendingLift> onDisk = liftsOnDisk();
    ASSERT_EQ(onDisk.size(), otherLifts + 1);
    EXPECT_EQ(onDisk.last().until, earlier);
    QStringList printed = m_printed.takeLines();
    printed.replaceInStrings(statePath(), QStringLiteral("STATE"));
    EXPECT_EQ(printed,
              (QStringList{QStringLiteral("vesk-host: STATE: cannot write it: ") +
                               QString::fromLocal8Bit(std::strerror(EFBIG)) +
                               QStringLiteral(" (the file is left as it was)"),
                           QStringLiteral("vesk-host: kicking ola instead of banning: the ban "
                                          "could not be recorded")}));
}

// Two requests are out at once and are answered in the reverse order, so this also shows that an
// answer is matched by its id and not by its position.
TEST_F(RoomModerationTest, RefusalsAreReportedAndARefusedBanLeavesNothingToLift)
{
    join(QStringLiteral("ola"), QStringLiteral("ola@home/phone"));
    join(QStringLiteral("eve"), QStringLiteral("eve@home/pc"));
    kick(QStringLiteral("eve"), QStringLiteral("0"));
    kick(QStringLiteral("ola"), QStringLiteral("3600"));
    ASSERT_EQ(m_outlet.sent.size(), 2);
    EXPECT_EQ(sentItem(0).nick(), QStringLiteral("eve"));
    EXPECT_EQ(sentItem(1).jid(), QStringLiteral("ola@home"));
    // Just the ban has a lift; the kick of eve leaves nothing to undo.
    EXPECT_EQ(liftsOnDisk().size(), 1);

    refuse(1, QXmppStanza::Error::Forbidden);
    refuse(0, QXmppStanza::Error::ItemNotFound);
    // The request is settled by its first answer. A repeated one must print nothing, which is why
    // two lines are expected for three refusals.
    refuse(0, QXmppStanza::Error::ItemNotFound);
    EXPECT_EQ(m_printed.takeLines(),
              (QStringList{QStringLiteral("TIME: xmpp/bot: the server refused the ban of ola in "
                                          "lobby@muc: forbidden"),
                           QStringLiteral("TIME: xmpp/bot: the server refused the kick of eve in "
                                          "lobby@muc: item-not-found")}));
    // The lift was saved before the ban went out, so the refusal has to take it off the disk
    // again.
    EXPECT_TRUE(liftsOnDisk().isEmpty());
}

// Follows one due lift through a refusal and a second attempt, next to one that is not due for an
// hour and has to stay untouched.
TEST_F(RoomModerationTest, DueLiftsGoOutOnceAndARefusedOneIsTriedAgainAtTheNextLogin)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    addLift(QStringLiteral("ola@home"), QStringLiteral("member"), now.addSecs(-1));
    addLift(QStringLiteral("eve@home"), QStringLiteral("none"), now.addSecs(3600));
    m_moderation.liftDueBans();
    // The first call's request is still unanswered, so the second call must not send the lift
    // again.
    m_moderation.liftDueBans();
    ASSERT_EQ(m_outlet.sent.size(), 1);
    EXPECT_EQ(sentItem(0).jid(), QStringLiteral("ola@home"));
    // The lift gives back the affiliation stored with it, member, and not merely none.
    EXPECT_EQ(sentItem(0).affiliation(), QXmppMucItem::MemberAffiliation);

    refuse(0, QXmppStanza::Error::Forbidden);
    EXPECT_EQ(
        m_printed.takeLines(),
        QStringList{QStringLiteral("TIME: xmpp/bot: the server refused the lift of the ban of "
                                   "ola@home in lobby@muc: forbidden")});
    // A refusal keeps the lift: the person is still banned, and dropping it would make the ban
    // permanent.
    EXPECT_EQ(liftsOnDisk().size(), 2);

    // The call made at a login. The refused request is no longer in flight, so the lift goes out
    // again.
    m_moderation.liftDueBans();
    ASSERT_EQ(m_outlet.sent.size(), 2);
    EXPECT_EQ(sentItem(1).jid(), QStringLiteral("ola@home"));
    accept(1);
    EXPECT_EQ(m_printed.takeLines(),
              QStringList{QStringLiteral("TIME: xmpp/bot lifts the ban of ola@home in lobby@muc")});
    // A lift leaves the file once the server has confirmed it; the one due in an hour remains.
    const QList<PendingLift> left = liftsOnDisk();
    ASSERT_EQ(left.size(), 1);
    EXPECT_EQ(left.first().jid, QStringLiteral("eve@home"));
}

// liftNow() answers whether there is a lift for this address in this room, not whether a request
// went out.
TEST_F(RoomModerationTest, ALiftAskedForNowGoesOutOnceBeforeItsTerm)
{
    addLift(QStringLiteral("ola@home"), QStringLiteral("member"),
            QDateTime::currentDateTimeUtc().addSecs(3600));
    // Both the address and the room have to match, and a miss sends nothing.
    EXPECT_FALSE(m_moderation.liftNow(room, QStringLiteral("eve@home")));
    EXPECT_FALSE(m_moderation.liftNow(QStringLiteral("other@muc"), QStringLiteral("ola@home")));
    EXPECT_TRUE(m_outlet.sent.isEmpty());
    EXPECT_TRUE(m_moderation.liftNow(room, QStringLiteral("ola@home")));
    // The second call is true as well, since the lift is still pending, but the request in flight
    // is not doubled.
    EXPECT_TRUE(m_moderation.liftNow(room, QStringLiteral("ola@home")));
    ASSERT_EQ(m_outlet.sent.size(), 1);
    EXPECT_EQ(sentItem(0).jid(), QStringLiteral("ola@home"));
    EXPECT_EQ(sentItem(0).affiliation(), QXmppMucItem::MemberAffiliation);
    // The confirmed lift is gone from disk, so its original term an hour later finds nothing to
    // do.
    accept(0);
    EXPECT_TRUE(liftsOnDisk().isEmpty());
}

// Covers both ways for a lift to go out: by itself when its term ends during a connection, and at
// the next login when the connection was down.
TEST_F(RoomModerationTest, ALiftFallsDueWhileUpAndWaitsWhileDown)
{
    addLift(QStringLiteral("ola@home"), QStringLiteral("none"),
            QDateTime::currentDateTimeUtc().addMSecs(300));
    // Nothing is due yet, but from this call on the moderation watches the term: 300 ms later the
    // lift goes out without a further call.
    m_moderation.liftDueBans();
    EXPECT_TRUE(m_outlet.sent.isEmpty());
    ASSERT_TRUE(waitUntil([&] { return m_outlet.sent.size() == 1; }, 5000));
    EXPECT_EQ(sentItem(0).affiliation(), QXmppMucItem::NoAffiliation);

    // The connection goes down with the lift in flight: no late answer counts, and the
    // lift goes out again at the next login, not before.
    m_outlet.open = false;
    m_moderation.connectionLost();
    // This answer belongs to a request from before the loss. If it counted, the lift would be
    // struck off and the checks of the disk below would fail.
    accept(0);
    kick(QStringLiteral("eve"), QStringLiteral("0"));
    m_moderation.liftDueBans();
    // Lets pending timers and events run, to show that nothing more is tried or printed while the
    // connection is down.
    runEventsFor(100);
    // The kick alone is reported. The lift is not, because it is kept and goes out later, whereas
    // a kick is not repeated.
    EXPECT_EQ(m_printed.takeLines(),
              QStringList{QStringLiteral(
                  "vesk-host: not connected: nothing was sent for eve in lobby@muc")});
    EXPECT_EQ(liftsOnDisk().size(), 1);

    m_outlet.open = true;
    m_moderation.liftDueBans();
    // The second request is the same lift again; losing the connection has cleared its mark of
    // being in flight.
    ASSERT_EQ(m_outlet.sent.size(), 2);
    EXPECT_EQ(sentItem(1).jid(), QStringLiteral("ola@home"));
}

// A ban for 60 seconds replaces a lift that is due in an hour. When the server refuses it, the
// first ban is still in force, so its lift must return with the old term and affiliation.
TEST_F(RoomModerationTest, ARefusedRepeatBanLeavesTheEarlierBansLiftAsItWas)
{
    const QDateTime earlier = QDateTime::currentDateTimeUtc().addSecs(3600);
    addLift(QStringLiteral("ola@home"), QStringLiteral("member"), earlier);
    join(QStringLiteral("ola"), QStringLiteral("ola@home/phone"));
    kick(QStringLiteral("ola"), QStringLiteral("60"));
    ASSERT_EQ(m_outlet.sent.size(), 1);
    EXPECT_EQ(sentItem(0).affiliation(), QXmppMucItem::OutcastAffiliation);
    ASSERT_EQ(liftsOnDisk().size(), 1);
    // Shows that the shorter term was really saved; otherwise the return to the earlier one below
    // would prove nothing.
    EXPECT_LT(liftsOnDisk().first().until, earlier);

    refuse(0, QXmppStanza::Error::Forbidden);
    EXPECT_EQ(m_printed.takeLines(),
              QStringList{QStringLiteral(
                  "TIME: xmpp/bot: the server refused the ban of ola in lobby@muc: forbidden")});
    // Memory and file are checked alike: a lift restored in just one of them would be lost, or
    // come back wrong, after a restart.
    for (const QList<PendingLift> &lifts : {m_lifts.lifts(), liftsOnDisk()}) {
        ASSERT_EQ(lifts.size(), 1);
        EXPECT_EQ(lifts.first().jid, QStringLiteral("ola@home"));
        EXPECT_EQ(lifts.first().affiliation, QStringLiteral("member"));
        EXPECT_EQ(lifts.first().until, earlier);
    }
}

// Two bans of one address in flight, for a minute and then for two: the lift left is
// that of the last ban the room made.
TEST_F(RoomModerationTest, TheAnswersToTwoBansOfOneAddressLeaveTheLiftOfTheLastBanMade)
{
    // First and Second also serve as indexes into `untils`, which has three places so that they
    // fit; the place of None is not used.
    enum Left { None, First, Second };
    const struct {
        const char *name;
        bool firstRefused;
        bool secondRefused;
        Left left;
    } cases[] = {
        {"both made", false, false, Second},
        {"the first refused, the second made", true, false, Second},
        {"the first made, the second refused", false, true, First},
        {"both refused", true, true, None},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        m_outlet.sent.clear();
        // Clears what the case before left behind, so that the first ban of this case has no
        // earlier lift to fall back on.
        m_lifts.remove(room, QStringLiteral("ola@home"));
        join(QStringLiteral("ola"), QStringLiteral("ola@home/phone"));
        QDateTime untils[3];
        kick(QStringLiteral("ola"), QStringLiteral("60"));
        // Read right away, because the second ban replaces this lift.
        untils[First] = m_lifts.find(room, QStringLiteral("ola@home"))->until;
        kick(QStringLiteral("ola"), QStringLiteral("120"));
        untils[Second] = m_lifts.find(room, QStringLiteral("ola@home"))->until;
        ASSERT_EQ(m_outlet.sent.size(), 2);
        // The answers come in the order of the requests. A refusal of the first ban must not
        // remove the lift that by now belongs to the second.
        if (testCase.firstRefused)
            refuse(0, QXmppStanza::Error::Forbidden);
        else
            accept(0);
        if (testCase.secondRefused)
            refuse(1, QXmppStanza::Error::Forbidden);
        else
            accept(1);
        // In the third case the second ban put its term of 120 s on disk and was then refused, so
        // the term of 60 s has to be back. With both refused there is no ban left and nothing to
        // lift.
        const QList<PendingLift> onDisk = liftsOnDisk();
        ASSERT_EQ(onDisk.size(), testCase.left == None ? 0 : 1);
        if (testCase.left != None) {
            EXPECT_EQ(onDisk.first().until, untils[testCase.left]);
        }
        // Throws away the refusal lines, which this test does not look at.
        m_printed.takeLines();
    }
}

// On its return to a room the bot asks for the list of banned addresses and bans again those with
// a pending lift who are missing from it. The four lifts stand for the different outcomes: still
// banned, gone, already due, and in another room.
TEST_F(RoomModerationTest, ABanGoneFromTheRoomIsMadeAgainWhenTheBotIsBack)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QDateTime later = now.addSecs(3600);
    addLift(QStringLiteral("ola@home"), QStringLiteral("none"), later);
    addLift(QStringLiteral("eve@home"), QStringLiteral("member"), later);
    addLift(QStringLiteral("zoe@home"), QStringLiteral("none"), now.addSecs(-1));
    // Added in memory without a save of its own; the check for lobby@muc has to pass over it.
    m_lifts.add(
        {QStringLiteral("other@muc"), QStringLiteral("max@home"), QStringLiteral("none"), later});
    // The flag says whether the bot created the room. With false, the configuration must be left
    // alone.
    m_moderation.roomJoined(room, false);

    ASSERT_EQ(m_outlet.sent.size(), 1);
    EXPECT_EQ(m_outlet.sent.first().type(), QXmppIq::Get);
    EXPECT_EQ(m_outlet.sent.first().to(), room);
    // An item with the outcast affiliation and no address is how a client asks a room for its
    // banned addresses.
    ASSERT_EQ(m_outlet.sent.first().items().size(), 1);
    EXPECT_EQ(sentItem(0).affiliation(), QXmppMucItem::OutcastAffiliation);
    EXPECT_TRUE(sentItem(0).jid().isEmpty());
    EXPECT_TRUE(m_outlet.ownerSent.isEmpty()) << "the bot did not create the room";

    // ola is still banned (the room writes addresses as it likes); eve's ban is gone.
    answerOutcasts(0, {QStringLiteral("OLA@home"), QStringLiteral("zed@home")});
    // One new request, for eve. ola is on the list in other letters, the term of zoe is over, max
    // belongs to another room, and zed has no lift here and is none of the bot's concern.
    ASSERT_EQ(m_outlet.sent.size(), 2);
    EXPECT_EQ(m_outlet.sent.at(1).type(), QXmppIq::Set);
    EXPECT_EQ(sentItem(1).jid(), QStringLiteral("eve@home"));
    EXPECT_EQ(sentItem(1).affiliation(), QXmppMucItem::OutcastAffiliation);
    // The reason names the old end of the ban: renewing it does not start the term anew.
    EXPECT_EQ(sentItem(1).reason(),
              QStringLiteral("timed ban in force until ") + later.toString(Qt::ISODateWithMs));
    EXPECT_TRUE(m_printed.takeLines().isEmpty());

    // The line appears after the server's confirmation, not when the request is sent.
    accept(1);
    EXPECT_EQ(m_printed.takeLines(),
              QStringList{QStringLiteral("TIME: xmpp/bot bans eve@home in lobby@muc again until "
                                         "TIME: the ban was gone from the room")});
    EXPECT_EQ(m_lifts.lifts().size(), 4) << "every lift is still to come";
}

// The list of banned addresses is a picture of an earlier moment. The moderation must compare it
// with the lifts as they are when the answer arrives and leave out bans still under way.
TEST_F(RoomModerationTest, AChangeOfTheLiftsWhileTheCheckIsOutIsNotUndone)
{
    const QDateTime later = QDateTime::currentDateTimeUtc().addSecs(3600);
    addLift(QStringLiteral("ola@home"), QStringLiteral("none"), later);
    addLift(QStringLiteral("eve@home"), QStringLiteral("none"), later);
    join(QStringLiteral("eve"), QStringLiteral("eve@home/pc"));
    m_moderation.roomJoined(room, false);
    ASSERT_EQ(m_outlet.sent.size(), 1);

    // Before the room answers, ola's lift is done by hand and eve is banned anew: the
    // list the room sends predates both.
    m_lifts.remove(room, QStringLiteral("ola@home"));
    kick(QStringLiteral("eve"), QStringLiteral("60"));
    ASSERT_EQ(m_outlet.sent.size(), 2);
    // An empty list says that nobody is banned. Even so nothing may be sent: ola has no lift any
    // more, and eve's new ban is already on its way. The two requests are the check and that ban.
    answerOutcasts(0, {});
    EXPECT_EQ(m_outlet.sent.size(), 2);
}

// Without a pending lift there is nothing that could be missing from the room, so joining it asks
// nothing.
TEST_F(RoomModerationTest, NothingIsCheckedWithoutPendingLiftsAndRefusalsAreReported)
{
    m_moderation.roomJoined(room, false);
    EXPECT_TRUE(m_outlet.sent.isEmpty());

    addLift(QStringLiteral("ola@home"), QStringLiteral("none"),
            QDateTime::currentDateTimeUtc().addSecs(3600));
    m_moderation.roomJoined(room, false);
    refuse(0, QXmppStanza::Error::Forbidden);
    // A refused check is not final: the next join asks again, with the request of index 1.
    m_moderation.roomJoined(room, false);
    answerOutcasts(1, {});
    // Two checks and the renewed ban that follows from the empty list.
    ASSERT_EQ(m_outlet.sent.size(), 3);
    refuse(2, QXmppStanza::Error::NotAllowed);
    EXPECT_EQ(m_printed.takeLines(),
              (QStringList{QStringLiteral("TIME: xmpp/bot: the server refused the check of the "
                                          "timed bans in lobby@muc: forbidden"),
                           QStringLiteral("TIME: xmpp/bot: the server refused the renewed ban of "
                                          "ola@home in lobby@muc: not-allowed")}));
    // Unlike a refused first ban, a refused renewal keeps its lift, because the earlier ban was
    // made and the affiliation it took is still owed.
    EXPECT_EQ(liftsOnDisk().size(), 1) << "the lift still gives the affiliation back";
}

// A configuration is changed in two steps: fetch the form, then send it back filled in. The values
// the server offered have to go back with it, so that making the room persistent changes nothing
// else.
TEST_F(RoomModerationTest, ARoomTheBotCreatedIsMadePersistentWithTheServersOtherValues)
{
    using Field = QXmppDataForm::Field;
    m_moderation.roomJoined(room, true);
    ASSERT_EQ(m_outlet.ownerSent.size(), 1);
    EXPECT_EQ(m_outlet.ownerSent.first().type(), QXmppIq::Get);
    EXPECT_EQ(m_outlet.ownerSent.first().to(), room);
    EXPECT_TRUE(m_outlet.sent.isEmpty()) << "no lifts pending, no check";

    // A form with fields of several types, among them one of fixed text and one with a list of
    // addresses, so that a value lost or changed by its type would show.
    QXmppDataForm offered(QXmppDataForm::Form);
    offered.setFields({
        formField(Field::HiddenField, "FORM_TYPE",
                  QStringLiteral("http://jabber.org/protocol/muc#roomconfig")),
        formField(Field::FixedField, "", QStringLiteral("Room settings")),
        formField(Field::TextSingleField, "muc#roomconfig_roomname", QStringLiteral("Lobby")),
        formField(Field::BooleanField, "muc#roomconfig_persistentroom", false),
        formField(Field::BooleanField, "muc#roomconfig_membersonly", false),
        formField(Field::ListSingleField, "muc#roomconfig_whois", QStringLiteral("moderators")),
        formField(Field::JidMultiField, "muc#roomconfig_roomadmins",
                  QStringList{QStringLiteral("anna@home")}),
    });
    answerOwner(0, offered);
    // The second owner request is sent in answer to the form and carries it back.
    ASSERT_EQ(m_outlet.ownerSent.size(), 2);
    const QXmppMucOwnerIq &submitted = m_outlet.ownerSent.at(1);
    EXPECT_EQ(submitted.type(), QXmppIq::Set);
    EXPECT_EQ(submitted.to(), room);
    EXPECT_EQ(submitted.form().type(), QXmppDataForm::Submit);
    // Read back as the server reads it.
    QXmppMucOwnerIq onTheWire;
    // Goes through XML because a field can look right in memory and still be written out
    // differently.
    onTheWire.parse(elementOf(submitted));
    QStringList fields;
    const QXmppDataForm read = onTheWire.form();
    for (const Field &field : read.fields()) {
        const QVariant value = field.value();
        // A list is joined by hand, as QVariant's toString() does not give the text of a list in
        // general.
        fields << field.key() + QLatin1Char('=') +
                      (value.type() == QVariant::StringList ? value.toStringList().join(',')
                                                            : value.toString());
    }
    // Seven fields were offered and six go back: the fixed text is not an answer and drops out. Of
    // the rest, just the persistent flag has changed, from false to true.
    EXPECT_EQ(fields, (QStringList{
                          QStringLiteral("FORM_TYPE=http://jabber.org/protocol/muc#roomconfig"),
                          QStringLiteral("muc#roomconfig_roomname=Lobby"),
                          QStringLiteral("muc#roomconfig_persistentroom=true"),
                          QStringLiteral("muc#roomconfig_membersonly=false"),
                          QStringLiteral("muc#roomconfig_whois=moderators"),
                          QStringLiteral("muc#roomconfig_roomadmins=anna@home"),
                      }));
    EXPECT_TRUE(answer(QXmppIq(QXmppIq::Result)) == false) << "an answer to nothing it asked";
    // The empty result confirms the change, and success is not announced to the operator.
    answerOwner(1);
    EXPECT_TRUE(m_printed.takeLines().isEmpty());
}

// The exchange can fail at the first answer, at the content of the form, or at the second answer.
// In each case exactly one line tells the operator that the room will not be kept.
TEST_F(RoomModerationTest, ARoomThatCannotBeMadePersistentIsReported)
{
    const struct {
        const char *name;
        // Plays the server's part up to the failure. It runs after roomJoined(), so the request
        // with index 0 is there to be answered.
        std::function<void()> answer;
        QString line;
    } cases[] = {
        {"the form is refused", [this] { refuseOwner(0, QXmppStanza::Error::Forbidden); },
         QStringLiteral("TIME: xmpp/bot: the server refused the configuration as a persistent "
                        "room in lobby@muc: forbidden")},
        {"the form has no such field",
         [this] {
             QXmppDataForm offered(QXmppDataForm::Form);
             // The form is valid but lacks the persistent field, so there is nothing to set and no
             // second request is expected.
             offered.setFields({formField(QXmppDataForm::Field::TextSingleField,
                                          "muc#roomconfig_roomname", QStringLiteral("Lobby"))});
             answerOwner(0, offered);
         },
         QStringLiteral("vesk-host: lobby@muc cannot be made persistent: its configuration form "
                        "offers no muc#roomconfig_persistentroom")},
        {"the submitted form is refused",
         [this] {
             QXmppDataForm offered(QXmppDataForm::Form);
             offered.setFields({formField(QXmppDataForm::Field::BooleanField,
                                          "muc#roomconfig_persistentroom", false)});
             answerOwner(0, offered);
             // Index 1 is the submitted form, which exists because the line before has answered
             // the request for it.
             refuseOwner(1, QXmppStanza::Error::NotAcceptable);
         },
         QStringLiteral("TIME: xmpp/bot: the server refused the configuration as a persistent "
                        "room in lobby@muc: not-acceptable")},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // Lets the indexes in the answers start at 0 again for each case.
        m_outlet.ownerSent.clear();
        m_moderation.roomJoined(room, true);
        testCase.answer();
        EXPECT_EQ(m_printed.takeLines(), QStringList{testCase.line});
    }
}

// The outlet may take a stanza and report later that it never went out. The moderation then has to
// undo what it had noted when sending, and that differs by kind: a ban loses its lift, while a
// lift becomes due again.
TEST_F(RoomModerationTest, RequestsGoOutAsTheirKindAndOnesNeverSentAreAccountedFor)
{
    join(QStringLiteral("ola"), QStringLiteral("ola@home/phone"));
    join(QStringLiteral("eve"), QStringLiteral("eve@home/pc"));
    addLift(QStringLiteral("ann@home"), QStringLiteral("none"),
            QDateTime::currentDateTimeUtc().addSecs(-1));
    m_moderation.liftDueBans();
    kick(QStringLiteral("ola"), QStringLiteral("0"));
    kick(QStringLiteral("eve"), QStringLiteral("60"));
    // The outlet is told the kind with each request, in the order sent: the due lift of ann, the
    // kick of ola, the ban of eve.
    ASSERT_EQ(m_outlet.kinds,
              (QList<OutgoingKind>{OutgoingKind::Lift, OutgoingKind::Kick, OutgoingKind::Ban}));
    // The old lift of ann and the one just recorded for the ban of eve.
    ASSERT_EQ(m_lifts.lifts().size(), 2);

    // The full queue drops all three: the ban's lift goes, the other lift is due again.
    for (const StanzaOutlet::UnsentHandler &unsent : qAsConst(m_outlet.unsentHandlers))
        unsent(Unsent::Dropped);
    EXPECT_EQ(m_printed.takeLines(),
              (QStringList{
                  QStringLiteral("vesk-host: the output queue is full: nothing was sent for "
                                 "ann@home in lobby@muc"),
                  QStringLiteral("vesk-host: the output queue is full: nothing was sent for ola "
                                 "in lobby@muc"),
                  QStringLiteral("vesk-host: the output queue is full: nothing was sent for eve "
                                 "in lobby@muc"),
              }));
    // eve was never banned, so her lift is gone; ann is still banned, so hers stays.
    ASSERT_EQ(liftsOnDisk().size(), 1);
    EXPECT_EQ(liftsOnDisk().first().jid, QStringLiteral("ann@home"));
    // Emptied so that the next request and its handler are both first in their lists.
    m_outlet.unsentHandlers.clear();
    m_outlet.sent.clear();
    m_moderation.liftDueBans();
    // A dropped lift is not left marked as in flight, so the next call sends it without waiting
    // for a new login.
    ASSERT_EQ(m_outlet.sent.size(), 1);
    EXPECT_EQ(sentItem(0).jid(), QStringLiteral("ann@home"));

    // Lost with the connection: said so, and the lift waits for the next login. An answer
    // to a request never sent is no answer.
    m_outlet.unsentHandlers.first()(Unsent::Lost);
    EXPECT_EQ(m_printed.takeLines(),
              QStringList{QStringLiteral("vesk-host: the connection closed before it went out: "
                                         "nothing was sent for ann@home in lobby@muc")});
    // The id was given up when the request was reported lost. If this answer counted, the lift
    // would leave the disk although ann is still banned.
    accept(0);
    EXPECT_EQ(m_printed.takeLines(), QStringList());
    EXPECT_EQ(liftsOnDisk().size(), 1);
}
