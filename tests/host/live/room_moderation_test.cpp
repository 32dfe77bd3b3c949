// Moderation on its own: the room admin requests it sends for kicks, bans and lifts,
// read back from an outlet in place of the connection; the server's answers built here;
// and what the operator reads, on the output and as notes.
#include "host/live/room_moderation.h"

#include "tests/host/live/captured_console.h"
#include "tests/host/live/event_wait.h"
#include "tests/host/live/file_size_limit.h"
#include "tests/support/qt_printers.h"

#include <QXmppMucIq.h>
#include <QXmppPresence.h>

#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>

namespace {

const QString room = QStringLiteral("lobby@muc");

class RecordingOutlet : public StanzaOutlet {
public:
    bool isOpen() const override { return open; }

    bool open = true;
    std::function<void()> beforeSending;
    QList<QXmppMucAdminIq> sent;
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
        sent << dynamic_cast<const QXmppMucAdminIq &>(*stanza);
        kinds << kind;
        unsentHandlers << unsent;
        return true;
    }
};

} // namespace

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

    void kick(const QString &nick, const QString &seconds)
    {
        m_moderation.carryOut({room, nick, seconds, QStringLiteral("no links")});
    }

    void addLift(const QString &jid, const QString &affiliation, const QDateTime &until)
    {
        m_lifts.add({room, jid, affiliation, until});
        QString error;
        ASSERT_TRUE(m_lifts.save(&error)) << error.toStdString();
    }

    // The server's answer to the request sent `index`-th.
    void accept(int index) { m_moderation.handleAnswer(answerTo(index, QXmppIq::Result)); }
    void refuse(int index, QXmppStanza::Error::Condition condition)
    {
        QXmppIq iq = answerTo(index, QXmppIq::Error);
        iq.setError(QXmppStanza::Error(QXmppStanza::Error::Cancel, condition, QString()));
        m_moderation.handleAnswer(iq);
    }

    QXmppMucItem sentItem(int index) const { return m_outlet.sent.value(index).items().value(0); }

    QList<PendingLift> liftsOnDisk() const
    {
        LiftState saved(statePath());
        QString error;
        EXPECT_TRUE(saved.load(&error)) << error.toStdString();
        return saved.lifts();
    }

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
};

TEST_F(RoomModerationTest, ABanIsOnDiskBeforeItGoesOut)
{
    join(QStringLiteral("ola"), QStringLiteral("ola@home/phone"), QXmppMucItem::MemberAffiliation);
    QList<PendingLift> onDiskWhenSent;
    m_outlet.beforeSending = [&] { onDiskWhenSent = liftsOnDisk(); };
    const QDateTime before = QDateTime::currentDateTimeUtc();
    kick(QStringLiteral("ola"), QStringLiteral("60"));

    ASSERT_EQ(m_outlet.sent.size(), 1);
    EXPECT_EQ(m_outlet.sent.first().to(), room);
    EXPECT_EQ(m_outlet.sent.first().type(), QXmppIq::Set);
    EXPECT_EQ(sentItem(0).jid(), QStringLiteral("ola@home"));
    EXPECT_EQ(sentItem(0).affiliation(), QXmppMucItem::OutcastAffiliation);
    EXPECT_EQ(sentItem(0).reason(), QStringLiteral("no links"));
    EXPECT_TRUE(sentItem(0).nick().isEmpty());
    ASSERT_EQ(onDiskWhenSent.size(), 1);
    EXPECT_EQ(onDiskWhenSent.first().room, room);
    EXPECT_EQ(onDiskWhenSent.first().jid, QStringLiteral("ola@home"));
    EXPECT_EQ(onDiskWhenSent.first().affiliation, QStringLiteral("member"));
    EXPECT_GE(before.secsTo(onDiskWhenSent.first().until), 59);
    EXPECT_LE(before.secsTo(onDiskWhenSent.first().until), 61);

    accept(0);
    EXPECT_EQ(m_printed.takeLines(), QStringList());
    EXPECT_EQ(liftsOnDisk().size(), 1);
}

TEST_F(RoomModerationTest, ABanThatCouldNotBeLiftedLaterBecomesAKickAndSaysSo)
{
    const struct {
        const char *name;
        const char *nick;
        const char *realJid;
        bool stateFolderGone;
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
        if (testCase.stateFolderGone) {
            ASSERT_TRUE(m_folder.remove());
        }
        const QString nick = QLatin1String(testCase.nick);
        join(nick, QLatin1String(testCase.realJid));
        m_outlet.sent.clear();
        kick(nick, QStringLiteral("60"));

        ASSERT_EQ(m_outlet.sent.size(), 1);
        EXPECT_EQ(sentItem(0).nick(), nick);
        EXPECT_EQ(sentItem(0).role(), QXmppMucItem::NoRole);
        EXPECT_EQ(sentItem(0).reason(), QStringLiteral("no links"));
        EXPECT_TRUE(sentItem(0).jid().isEmpty());
        EXPECT_TRUE(m_lifts.lifts().isEmpty());
        EXPECT_FALSE(QFile::exists(statePath()));
        QStringList printed = m_printed.takeLines();
        printed.replaceInStrings(statePath(), QStringLiteral("STATE"));
        ASSERT_EQ(printed.size(), testCase.noteStarts.size()) << printed.join('\n').toStdString();
        for (int index = 0; index < printed.size(); ++index) {
            EXPECT_TRUE(printed.at(index).startsWith(testCase.noteStarts.at(index)))
                << printed.at(index).toStdString();
        }
    }
}

TEST_F(RoomModerationTest, ARepeatBanThatCannotBeSavedKeepsTheEarlierLift)
{
    const QDateTime earlier = QDateTime::currentDateTimeUtc().addSecs(3600);
    // A state file far larger than what the console prints, so that a size limit can
    // stop the one and not the other.
    const int otherLifts = 500;
    for (int index = 0; index < otherLifts; ++index)
        m_lifts.add({room, QStringLiteral("p%1@home").arg(index), QStringLiteral("none"), earlier});
    addLift(QStringLiteral("ola@home"), QStringLiteral("member"), earlier);
    join(QStringLiteral("ola"), QStringLiteral("ola@home/phone"));
    {
        FileSizeLimit fullDisk(static_cast<rlim_t>(QFileInfo(statePath()).size() / 2));
        kick(QStringLiteral("ola"), QStringLiteral("60"));
    }
    ASSERT_EQ(m_outlet.sent.size(), 1);
    EXPECT_EQ(sentItem(0).nick(), QStringLiteral("ola"));
    EXPECT_EQ(sentItem(0).role(), QXmppMucItem::NoRole);
    const PendingLift *kept = m_lifts.find(room, QStringLiteral("ola@home"));
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->until, earlier);
    EXPECT_EQ(kept->affiliation, QStringLiteral("member"));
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

TEST_F(RoomModerationTest, RefusalsAreReportedAndARefusedBanLeavesNothingToLift)
{
    join(QStringLiteral("ola"), QStringLiteral("ola@home/phone"));
    join(QStringLiteral("eve"), QStringLiteral("eve@home/pc"));
    kick(QStringLiteral("eve"), QStringLiteral("0"));
    kick(QStringLiteral("ola"), QStringLiteral("3600"));
    ASSERT_EQ(m_outlet.sent.size(), 2);
    EXPECT_EQ(sentItem(0).nick(), QStringLiteral("eve"));
    EXPECT_EQ(sentItem(1).jid(), QStringLiteral("ola@home"));
    EXPECT_EQ(liftsOnDisk().size(), 1);

    refuse(1, QXmppStanza::Error::Forbidden);
    refuse(0, QXmppStanza::Error::ItemNotFound);
    refuse(0, QXmppStanza::Error::ItemNotFound);
    EXPECT_EQ(m_printed.takeLines(),
              (QStringList{QStringLiteral("TIME: xmpp/bot: the server refused the ban of ola in "
                                          "lobby@muc: forbidden"),
                           QStringLiteral("TIME: xmpp/bot: the server refused the kick of eve in "
                                          "lobby@muc: item-not-found")}));
    EXPECT_TRUE(liftsOnDisk().isEmpty());
}

TEST_F(RoomModerationTest, DueLiftsGoOutOnceAndARefusedOneIsTriedAgainAtTheNextLogin)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    addLift(QStringLiteral("ola@home"), QStringLiteral("member"), now.addSecs(-1));
    addLift(QStringLiteral("eve@home"), QStringLiteral("none"), now.addSecs(3600));
    m_moderation.liftDueBans();
    m_moderation.liftDueBans();
    ASSERT_EQ(m_outlet.sent.size(), 1);
    EXPECT_EQ(sentItem(0).jid(), QStringLiteral("ola@home"));
    EXPECT_EQ(sentItem(0).affiliation(), QXmppMucItem::MemberAffiliation);

    refuse(0, QXmppStanza::Error::Forbidden);
    EXPECT_EQ(
        m_printed.takeLines(),
        QStringList{QStringLiteral("TIME: xmpp/bot: the server refused the lift of the ban of "
                                   "ola@home in lobby@muc: forbidden")});
    EXPECT_EQ(liftsOnDisk().size(), 2);

    m_moderation.liftDueBans();
    ASSERT_EQ(m_outlet.sent.size(), 2);
    EXPECT_EQ(sentItem(1).jid(), QStringLiteral("ola@home"));
    accept(1);
    EXPECT_EQ(m_printed.takeLines(),
              QStringList{QStringLiteral("TIME: xmpp/bot lifts the ban of ola@home in lobby@muc")});
    const QList<PendingLift> left = liftsOnDisk();
    ASSERT_EQ(left.size(), 1);
    EXPECT_EQ(left.first().jid, QStringLiteral("eve@home"));
}

TEST_F(RoomModerationTest, ALiftFallsDueWhileUpAndWaitsWhileDown)
{
    addLift(QStringLiteral("ola@home"), QStringLiteral("none"),
            QDateTime::currentDateTimeUtc().addMSecs(300));
    m_moderation.liftDueBans();
    EXPECT_TRUE(m_outlet.sent.isEmpty());
    ASSERT_TRUE(waitUntil([&] { return m_outlet.sent.size() == 1; }, 5000));
    EXPECT_EQ(sentItem(0).affiliation(), QXmppMucItem::NoAffiliation);

    // The connection goes down with the lift in flight: no late answer counts, and the
    // lift goes out again at the next login, not before.
    m_outlet.open = false;
    m_moderation.connectionLost();
    accept(0);
    kick(QStringLiteral("eve"), QStringLiteral("0"));
    m_moderation.liftDueBans();
    runEventsFor(100);
    EXPECT_EQ(m_printed.takeLines(),
              QStringList{QStringLiteral(
                  "vesk-host: not connected: nothing was sent for eve in lobby@muc")});
    EXPECT_EQ(liftsOnDisk().size(), 1);

    m_outlet.open = true;
    m_moderation.liftDueBans();
    ASSERT_EQ(m_outlet.sent.size(), 2);
    EXPECT_EQ(sentItem(1).jid(), QStringLiteral("ola@home"));
}

TEST_F(RoomModerationTest, RequestsGoOutAsTheirKindAndOnesNeverSentAreAccountedFor)
{
    join(QStringLiteral("ola"), QStringLiteral("ola@home/phone"));
    join(QStringLiteral("eve"), QStringLiteral("eve@home/pc"));
    addLift(QStringLiteral("ann@home"), QStringLiteral("none"),
            QDateTime::currentDateTimeUtc().addSecs(-1));
    m_moderation.liftDueBans();
    kick(QStringLiteral("ola"), QStringLiteral("0"));
    kick(QStringLiteral("eve"), QStringLiteral("60"));
    ASSERT_EQ(m_outlet.kinds,
              (QList<OutgoingKind>{OutgoingKind::Lift, OutgoingKind::Kick, OutgoingKind::Ban}));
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
    ASSERT_EQ(liftsOnDisk().size(), 1);
    EXPECT_EQ(liftsOnDisk().first().jid, QStringLiteral("ann@home"));
    m_outlet.unsentHandlers.clear();
    m_outlet.sent.clear();
    m_moderation.liftDueBans();
    ASSERT_EQ(m_outlet.sent.size(), 1);
    EXPECT_EQ(sentItem(0).jid(), QStringLiteral("ann@home"));

    // Lost with the connection: said so, and the lift waits for the next login. An answer
    // to a request never sent is no answer.
    m_outlet.unsentHandlers.first()(Unsent::Lost);
    EXPECT_EQ(m_printed.takeLines(),
              QStringList{QStringLiteral("vesk-host: the connection closed before it went out: "
                                         "nothing was sent for ann@home in lobby@muc")});
    accept(0);
    EXPECT_EQ(m_printed.takeLines(), QStringList());
    EXPECT_EQ(liftsOnDisk().size(), 1);
}
