// `vesk-host check` against the real server: a room where the bot lacks the rights the
// settings need, a room that turns it away, a room that does not exist (and still does
// not after the check), a room where everything is in place, and a refused login.
#include "tests/host/live/live_room_fixture.h"

#include "tests/host/live/event_wait.h"

#include <QJsonArray>
#include <QProcess>

namespace {

// A status of -1 means there is no exit status to judge: the process did not start, ran out of
// time (both texts are then empty) or crashed (the texts hold what it wrote before). The tests
// expect 0, 2, 3 or 5, so none of these can pass for an expected result.
struct CheckRun {
    int status = -1;
    QString out;
    QString err;
};

// Blocks the calling thread until the process ends, without running its event loop. A test that
// wants to see what the check did in a room has to wait for it afterwards.
CheckRun runCheck(const QString &workFolder, const QStringList &arguments)
{
    QProcess process;
    process.setWorkingDirectory(workFolder);
    process.start(qEnvironmentVariable("KESTRIX_BIN_DIR") + QStringLiteral("/vesk-host"),
                  QStringList{QStringLiteral("check")} + arguments);
    CheckRun run;
    // Also false when the program could not be started, for example because KESTRIX_BIN_DIR is
    // unset and the path becomes "/vesk-host"; the kill then does nothing.
    if (!process.waitForFinished(30000)) {
        process.kill();
        // Gives the killed process time to end, so that QProcess is not destroyed while its child
        // still runs.
        process.waitForFinished(5000);
        return run;
    }
    // exitCode() means something only after a normal exit, so a crash is turned into -1.
    run.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

} // namespace

class LiveCheckFixture : public LiveRoomTest {
protected:
    explicit LiveCheckFixture(Server server)
        : LiveRoomTest(server)
    {}

    // Writes the settings anew and starts a new process on each call, but takes bot.account.json
    // as it lies in the work folder. A test therefore writes its account file first and can change
    // it between two checks.
    CheckRun check(const QJsonObject &settings)
    {
        return runCheck(m_work.path(),
                        {QStringLiteral("--account"), workPath(QStringLiteral("bot.account.json")),
                         QStringLiteral("--settings"), writeSettings(settings)});
    }
};

class LiveCheckOnEveryServerTest : public OnEveryServer<LiveCheckFixture> {};

TEST_P(LiveCheckOnEveryServerTest, ARoomWhereTheBotLacksRightsIsReportedAndTheCheckFails)
{
    const QString staff = QStringLiteral("staff@conference.localhost");
    const QString fresh = QStringLiteral("fresh@conference.localhost");
    // anna owns the lobby, where the bot is a plain participant, and the members-only staff
    // room; nobody has made the fresh room.
    ChatUser &anna = user(QStringLiteral("anna"));
    // Anna enters both rooms before the check runs: a room that nobody has entered would be
    // reported like the fresh one, as not existing yet.
    ASSERT_TRUE(anna.join(room, QStringLiteral("anna")));
    ASSERT_TRUE(anna.join(staff, QStringLiteral("anna")));
    // The bot is not made a member, so from here on the server answers its join with
    // registration-required.
    ASSERT_TRUE(anna.configureRoom(staff, {{QStringLiteral("membersonly"), "1"}}));
    writeAccount({{QStringLiteral("rooms"), QJsonArray{room, staff, fresh}}});
    // The settings name the same three rooms as the account, which is why the report ends with no
    // guarded room beyond the joined ones. ban_count2 makes the settings ban, so the missing ban
    // right counts as a problem here; with linkSettings() alone it would not.
    const QJsonObject settings = linkSettings(
        {{QStringLiteral("rooms"), room + QLatin1Char(',') + staff + QLatin1Char(',') + fresh},
         {QStringLiteral("ban_count2"), QStringLiteral("3")}});

    const CheckRun run = check(settings);
    // Status 5 stands for a check that ran to its end and found something missing. The four things
    // are kick, ban and retract in the lobby and the refused join in the staff room; the fresh
    // room, which does not exist yet, adds nothing to the count.
    EXPECT_EQ(run.status, 5) << run.err.toStdString();
    EXPECT_EQ(
        run.out,
        QStringLiteral("logged in as bot@localhost at 127.0.0.1:%1\n").arg(m_server.port()) + room +
            ": joined; the bot is participant, affiliation none\n"
            "  missing: kick: kicking needs the moderator role\n"
            "  missing: ban: the settings ban for a time, and banning needs the admin or "
            "owner affiliation\n"
            "  missing: retract: the room offers no message moderation (Prosody: "
            "muc_moderation in the group chat service's modules; ejabberd offers none, and an "
            "account for its rooms takes \"retract\": \"never\")\n" +
            staff +
            ": refused the bot's join\n"
            "  missing: the room: registration-required (a members-only room)\n" +
            fresh +
            ": does not exist yet; the bot's join creates it where the server lets the account "
            "create rooms, and the bot is then its owner\n"
            "guarded rooms: the settings guard every room the account joins, and no "
            "other\n"
            "not ready: 4 thing(s) missing\n");
    // Missing rights are part of the report on standard output; the error output stays empty even
    // though the status is not zero.
    EXPECT_EQ(run.err, QString());

    // The check left the lobby, and made no room.
    EXPECT_TRUE(waitUntil([&] { return !anna.seesOccupant(QStringLiteral("bot")); }));
    EXPECT_TRUE(check(settings).out.contains(fresh + QStringLiteral(": does not exist yet")));
}

TEST_P(LiveCheckOnEveryServerTest, EverythingInPlaceIsReadyWithStatusZero)
{
    // ejabberd offers no message moderation: everything can be in place there only for an
    // account that asks for no retraction (one that asks is told that it is missing).
    QJsonObject accountChanges;
    QString retraction = QStringLiteral("  retract: yes (urn:xmpp:message-moderate:0)\n");
    if (onEjabberd()) {
        accountChanges.insert(QStringLiteral("retract"), QStringLiteral("never"));
        retraction = QStringLiteral("  retract: no, and not asked for: the room offers no message "
                                    "moderation (Prosody: muc_moderation in the group chat "
                                    "service's modules; ejabberd offers none, and an "
                                    "account for its rooms takes \"retract\": \"never\")\n");
    } else {
        // The module list changes while Prosody is down, and before the first user() call: a
        // restart after anna's login would cut her connection.
        m_server.stop();
        prosody().setRoomModules({QStringLiteral("muc_mam"), QStringLiteral("muc_moderation")});
        ASSERT_TRUE(m_server.start()) << m_server.errorText().toStdString();
    }
    ChatUser &anna = user(QStringLiteral("anna"));
    ASSERT_TRUE(anna.join(room, QStringLiteral("anna")));
    // The affiliation belongs to the bot's account, not to an occupant, so it can be given before
    // the bot has ever joined. On joining, an admin also gets the moderator role, and with the two
    // both kick and ban are in place.
    ASSERT_TRUE(
        anna.setAffiliation(room, QStringLiteral("bot@localhost"), QXmppMucItem::AdminAffiliation));
    const QJsonObject settings =
        linkSettings({{QStringLiteral("ban_count2"), QStringLiteral("3")}});
    // On ejabberd the same room is checked twice. The first account does not decline retraction,
    // so that is the one thing missing and the status is 5; the second says "never", and the same
    // lack no longer counts.
    if (onEjabberd()) {
        writeAccount();
        const CheckRun asking = check(settings);
        EXPECT_EQ(asking.status, 5) << asking.out.toStdString();
        EXPECT_TRUE(asking.out.contains(
            "  missing: retract: the room offers no message moderation (Prosody: "
            "muc_moderation in the group chat service's modules; ejabberd offers none, and an "
            "account for its rooms takes \"retract\": \"never\")\n"))
            << asking.out.toStdString();
        EXPECT_TRUE(asking.out.endsWith("not ready: 1 thing(s) missing\n"))
            << asking.out.toStdString();
    }
    // On Prosody accountChanges is still empty, so the check runs with the fixture's usual account
    // and finds retraction offered.
    writeAccount(accountChanges);

    const CheckRun run = check(settings);
    EXPECT_EQ(run.status, 0) << run.out.toStdString() << run.err.toStdString();
    EXPECT_EQ(run.out,
              QStringLiteral("logged in as bot@localhost at 127.0.0.1:%1\n").arg(m_server.port()) +
                  room +
                  ": joined; the bot is moderator, affiliation admin\n"
                  "  kick: yes\n"
                  "  ban: yes\n" +
                  retraction +
                  "guarded rooms: the settings guard every room the account joins, and no "
                  "other\n"
                  "ready: everything the account file and the settings ask for is in place\n");
}

TEST_P(LiveCheckOnEveryServerTest, WhatTheSettingsAndTheAccountDoNotAskForIsNoProblem)
{
    // In anna's room the bot is a participant: only the kick, which the settings always
    // need, is missing; they kick rather than ban, and the account asks for no retraction.
    ASSERT_TRUE(user(QStringLiteral("anna")).join(room, QStringLiteral("anna")));
    writeAccount({{QStringLiteral("retract"), QStringLiteral("never")}});
    // Without ban_count2 the settings stop at kicking, so the lack of the ban right is reported as
    // a plain "no" and not as missing.
    const CheckRun run = check(linkSettings());
    EXPECT_EQ(run.status, 5);
    // Matches the two lines as one piece, so their order is checked too; the rest of the retract
    // line, with its advice on modules, is left out.
    EXPECT_TRUE(run.out.contains(
        "  ban: no (needs the admin or owner affiliation; the settings only kick)\n"
        "  retract: no, and not asked for: the room offers no message moderation"))
        << run.out.toStdString();
    EXPECT_TRUE(run.out.contains("  missing: kick: kicking needs the moderator role\n"))
        << run.out.toStdString();
    // Only the kick is counted: the "no" lines for ban and retract leave the number at 1.
    EXPECT_TRUE(run.out.endsWith("not ready: 1 thing(s) missing\n")) << run.out.toStdString();
}

TEST_P(LiveCheckOnEveryServerTest, ARefusedLoginIsStatusThreeAndABadAccountFileTwo)
{
    writeAccount({{QStringLiteral("password_file"), QStringLiteral("wrong.password")}});
    QFile::setPermissions(writeFile(QStringLiteral("wrong.password"), "not-it\n"),
                          QFile::ReadOwner | QFile::WriteOwner);
    CheckRun run = check(linkSettings());
    EXPECT_EQ(run.status, 3);
    EXPECT_TRUE(run.err.contains(QStringLiteral("not-authorized"))) << run.err.toStdString();
    // The "logged in as" line would be the first of the report, so a refused login leaves standard
    // output empty.
    EXPECT_EQ(run.out, QString());

    // Replaces the account file with valid JSON whose "jid" is a number. The check ends with
    // status 2 instead of 3, because the file is refused before any login, and the message opens
    // with the file's path.
    writeFile(QStringLiteral("bot.account.json"), "{\"jid\": 5}");
    run = check(linkSettings());
    EXPECT_EQ(run.status, 2);
    EXPECT_TRUE(run.err.startsWith(workPath(QStringLiteral("bot.account.json"))))
        << run.err.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Servers, LiveCheckOnEveryServerTest, everyServer(), serverTestName);
