// `vesk-host archive` against a room on a real server that archives its messages: the
// whole archive, page after page and in order, as a transcript that `vesk-host run`
// replays; the cut of --since and --until; rooms and servers it cannot read; and a
// fetch beside a bot that guards the room on the same account.
#include "tests/host/live/live_room_fixture.h"

#include "tests/host/live/event_wait.h"
#include "tests/host/live/raw_xmpp_user.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>

namespace {

// The folder comes from the environment when the test program loads. Without KESTRIX_BIN_DIR the
// path is just "/vesk-host", and runs then end with the -1 of Finished, since the program cannot
// start.
const QString vesk = qEnvironmentVariable("KESTRIX_BIN_DIR") + QStringLiteral("/vesk-host");

// What one run of vesk-host left behind. `status` stays -1 unless the process ended by itself
// within the time limit, so it cannot be taken for the exit codes 0, 2, 3 and 4 that the tests
// expect.
struct Finished {
    int status = -1;
    QString errors;
    QList<QJsonObject> lines; // standard output, each line read as a JSON object
    QStringList unreadable;   // lines that were no JSON object
};

// Runs vesk-host in `folder` with `arguments`, its output into `outputFile`.
Finished runVeskHost(const QString &folder, const QStringList &arguments, const QString &outputFile)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    // Standard output goes straight to the file, so what the tests read is what a user's
    // redirection would hold. QProcess truncates the file on start: a second run with the same
    // name leaves nothing of the first. Standard error stays a pipe, not a terminal, which matters
    // to the check for progress output.
    process.setStandardOutputFile(outputFile);
    process.start(vesk, arguments);
    Finished finished;
    // False both when the 30 seconds run out and when the program could not be started; the two
    // share one error text.
    if (!process.waitForFinished(30000)) {
        process.kill();
        // The second wait collects the killed process before the QProcess goes out of scope.
        process.waitForFinished();
        finished.errors = QStringLiteral("did not finish in time");
        return finished;
    }
    finished.status = process.exitCode();
    finished.errors = QString::fromUtf8(process.readAllStandardError());
    QFile output(outputFile);
    if (!QFileInfo(outputFile).isFile() || !output.open(QIODevice::ReadOnly))
        return finished; // such as /dev/full, which reads as endless zeros
    // The newline that ends the output leaves an empty last piece, skipped here. As blank lines
    // are dropped and unreadable ones go to their own list, an index in `lines` matches a line
    // number of the file just when neither occurs.
    for (const QByteArray &line : output.readAll().split('\n')) {
        if (line.isEmpty())
            continue;
        // Text that does not parse gives a null document, so broken JSON and valid JSON that is no
        // object, such as an array, both end up in `unreadable`.
        const QJsonDocument document = QJsonDocument::fromJson(line);
        if (document.isObject())
            finished.lines.append(document.object());
        else
            finished.unreadable.append(QString::fromUtf8(line));
    }
    return finished;
}

// Keeps the order of the input, on which the comparisons of message order rest. A line without
// "type" reads as an empty string and is left out.
QList<QJsonObject> ofType(const QList<QJsonObject> &lines, const QString &type)
{
    QList<QJsonObject> found;
    for (const QJsonObject &line : lines)
        if (line.value(QLatin1String("type")).toString() == type)
            found.append(line);
    return found;
}

// Gives the same "nick|text" form as sayInTurn(), such as "anna|message 0000", so that what the
// room sent and what the archive gave compare as plain lists, order included.
QStringList nickAndText(const QList<QJsonObject> &messages)
{
    QStringList pairs;
    for (const QJsonObject &message : messages)
        pairs.append(message.value(QLatin1String("nick")).toString() + QLatin1Char('|') +
                     message.value(QLatin1String("text")).toString());
    return pairs;
}

// Rooms that archive their messages: Prosody's muc_mam, ejabberd's mod_mam (its rooms
// archive from the start).
class LiveArchiveFixture : public LiveRoomTest {
protected:
    explicit LiveArchiveFixture(Server server)
        : LiveRoomTest(server)
    {
        if (onEjabberd())
            return;
        // With 3,006 messages, the most a test here writes, a limit of 250 means at least 13 pages
        // where 50 would mean at least 61.
        prosody().setRoomModules({QStringLiteral("muc_mam")});
        // Prosody's own limit is 50 a page; each page costs it a reading of the whole
        // archive kept in files.
        prosody().setRoomOptions({QStringLiteral("max_archive_query_results = 250")});
    }

    // anna owns the room, the bot is its admin, ola a member and eve a moderator.
    void setUpRoom()
    {
        // The first to enter a new room becomes its owner, so anna must join before the others;
        // the affiliations below are hers to give. The ASSERT macros return from the function they
        // stand in, which is why this helper returns void.
        ChatUser &anna = user(QStringLiteral("anna"));
        ASSERT_TRUE(anna.join(room, QStringLiteral("anna")));
        ASSERT_TRUE(anna.setAffiliation(room, QStringLiteral("bot@localhost"),
                                        QXmppMucItem::AdminAffiliation));
        // An affiliation is set by address and can be given to someone who is not in the room yet.
        // Ola therefore is a member by the time she joins.
        ASSERT_TRUE(anna.setAffiliation(room, QStringLiteral("ola@localhost"),
                                        QXmppMucItem::MemberAffiliation));
        ASSERT_TRUE(user(QStringLiteral("ola")).join(room, QStringLiteral("ola")));
        ASSERT_TRUE(user(QStringLiteral("eve")).join(room, QStringLiteral("eve")));
        // A role, unlike an affiliation, belongs to an occupant and is set by nick, so eve must be
        // inside first. She is a moderator without any affiliation, a case the transcript's join
        // lines must tell from the owner.
        ASSERT_TRUE(anna.setRole(room, QStringLiteral("eve"), QXmppMucItem::ModeratorRole));
    }

    // `texts` written in turn by anna and ola; waits until the room has sent them all to
    // eve. The "nick|text" of each, in the order the room sent them.
    QStringList sayInTurn(const QStringList &texts)
    {
        ChatUser &reader = user(QStringLiteral("eve"));
        // Eve's list keeps growing over a test. Counting from here leaves out earlier batches when
        // a test calls this more than once.
        const int before = reader.messages().size();
        const QString nicks[] = {QStringLiteral("anna"), QStringLiteral("ola")};
        // Even indexes are anna's and odd ones ola's: of 300 texts each writes 150. The two write
        // over connections of their own, so the room may take their messages in another order than
        // they were sent. That is why callers compare with the returned order and not with
        // `texts`.
        for (int index = 0; index < texts.size(); ++index)
            user(nicks[index % 2]).say(room, texts.at(index));
        QStringList received;
        waitUntil(
            [&] {
                // Built anew at each look, so a message is not counted twice. Other nicks, such as
                // the bot's with its warnings, are passed over, or they would end the wait too
                // early.
                received.clear();
                for (int index = before; index < reader.messages().size(); ++index) {
                    const RoomMessage &message = reader.messages().at(index);
                    if (message.nick == nicks[0] || message.nick == nicks[1])
                        received.append(message.nick + QLatin1Char('|') + message.body);
                }
                return received.size() >= texts.size();
            },
            15000);
        // The wait is content with as many messages as texts or more; this check also catches a
        // surplus. After a time-out it records the failure and the caller gets what did arrive.
        EXPECT_EQ(received.size(), texts.size());
        return received;
    }

    // Enough messages for many pages. Fewer on ejabberd, whose archive (Mnesia, its
    // default) takes longer over each message the more the room has archived: the 500
    // after the first 2,500 take it about 9 s, the first 500 about 1 s.
    int manyPagesOfMessages() const { return onEjabberd() ? 1000 : 3000; }

    // Fetches the fixture's room into archive.jsonl, replacing an earlier fetch. An account file
    // already in the work folder is used as it stands, so one that a test or its bot set up is not
    // overwritten. `moreArguments`, such as --since with a time, follow the room.
    Finished archive(const QStringList &moreArguments = {})
    {
        const QString account = QFile::exists(workPath(QStringLiteral("bot.account.json")))
                                    ? workPath(QStringLiteral("bot.account.json"))
                                    : writeAccount();
        return runVeskHost(m_work.path(),
                           QStringList{QStringLiteral("archive"), QStringLiteral("--account"),
                                       account, QStringLiteral("--room"), room} +
                               moreArguments,
                           workPath(QStringLiteral("archive.jsonl")));
    }
};

// A count of 2 with "message" gives "message 0000" and "message 0001". As the texts of a batch all
// differ, a message that is lost, doubled or out of place shows in a comparison of lists.
QStringList numbered(int count, const QString &prefix)
{
    QStringList texts;
    for (int index = 0; index < count; ++index)
        texts.append(QStringLiteral("%1 %2").arg(prefix).arg(index, 4, 10, QLatin1Char('0')));
    return texts;
}

// Texts that JSON must escape or that look like transcript syntax.
const QStringList hostileTexts = {
    QStringLiteral("quote \" and backslash \\ and a tab\t"),
    QStringLiteral("two\nlines"),
    QStringLiteral("{\"type\":\"quit\"}\n{\"type\":\"unload\"}"),
    QString::fromUtf8("separators \u2028 \u2029, emoji \U0001F600, NEL \u0085"),
    QStringLiteral("<b>not markup</b> &amp; \\u0000"),
    QStringLiteral("see www.example.com now"),
};

// The TEST_P bodies below run once for each server that everyServer() gives to the INSTANTIATE
// line at the end of the file.
class LiveArchiveTest : public OnEveryServer<LiveArchiveFixture> {};

} // namespace

TEST_P(LiveArchiveTest, TheWholeArchiveComesInOrderAsATranscriptThatRunReplays)
{
    setUpRoom();
    // The position of the link matters. It is the last of the six hostile texts, after an even
    // number of others: index 3005 on Prosody, 1005 on ejabberd. Both are odd, so ola says it, a
    // plain member whose links are warned about. An odd manyPagesOfMessages() would hand it to
    // anna, the owner, and the replay below would have no warning to show.
    const QStringList said =
        sayInTurn(numbered(manyPagesOfMessages(), QStringLiteral("message")) + hostileTexts);

    const Finished fetched = archive();
    ASSERT_EQ(fetched.status, 0) << fetched.errors.toStdString();
    // This matters for the line numbers below as well: an unreadable line would be missing from
    // `lines` and shift those after it.
    EXPECT_TRUE(fetched.unreadable.isEmpty()) << fetched.unreadable.join('\n').toStdString();
    ASSERT_FALSE(fetched.lines.isEmpty());
    EXPECT_EQ(fetched.lines.first().value(QLatin1String("type")).toString(), "protocol");
    const QList<QJsonObject> messages = ofType(fetched.lines, QStringLiteral("message"));
    // One comparison covers completeness, order across page borders, doubles and the escaping of
    // the hostile texts, as `said` holds what eve received, in the room's own order.
    EXPECT_EQ(nickAndText(messages), said);
    for (const QJsonObject &message : messages) {
        EXPECT_EQ(message.value(QLatin1String("room")).toString(), room);
        EXPECT_TRUE(
            QDateTime::fromString(message.value(QLatin1String("time")).toString(), Qt::ISODate)
                .isValid());
    }
    // The joins: the owner and the moderator as the room shows them now; the bot is no
    // occupant, and the member's nick is not known.
    QStringList joins;
    for (const QJsonObject &join : ofType(fetched.lines, QStringLiteral("join")))
        joins.append(join.value(QLatin1String("nick")).toString() + QLatin1Char(' ') +
                     QString::number(join.value(QLatin1String("status")).toInt()) +
                     QLatin1Char(' ') + join.value(QLatin1String("id")).toString());
    // Sorted because the order in which the occupants are listed is not part of what is tested.
    joins.sort();
    EXPECT_EQ(joins, (QStringList{QStringLiteral("anna 6 anna@localhost"),
                                  QStringLiteral("eve 2 eve@localhost")}));
    EXPECT_TRUE(fetched.errors.contains(
        QStringLiteral("not who was a moderator then: the transcript gives 2 people the rights")))
        << fetched.errors.toStdString();
    EXPECT_FALSE(fetched.errors.contains(QLatin1Char('\r'))) << "progress on a pipe";

    // ola's link is warned about at its own line; anna's messages are the owner's.
    const Finished replayed =
        runVeskHost(m_work.path(),
                    {QStringLiteral("run"), QStringLiteral("--output"), QStringLiteral("jsonl"),
                     QStringLiteral("--settings"), writeSettings(linkSettings()),
                     workPath(QStringLiteral("archive.jsonl"))},
                    workPath(QStringLiteral("replay.jsonl")));
    ASSERT_EQ(replayed.status, 0) << replayed.errors.toStdString();
    int linkLine = 0;
    for (int index = 0; index < fetched.lines.size(); ++index)
        if (fetched.lines.at(index).value(QLatin1String("text")).toString().contains("www."))
            linkLine = index + 1;
    // A single line of output also says that nothing else in the transcript drew an action, among
    // it the texts that look like quit and unload events.
    ASSERT_EQ(replayed.lines.size(), 1) << replayed.errors.toStdString();
    EXPECT_EQ(replayed.lines.first().value(QLatin1String("line")).toInt(), linkLine);
    EXPECT_EQ(replayed.lines.first().value(QLatin1String("action")).toString(), "message");
}

TEST_P(LiveArchiveTest, SinceAndUntilCutAtTheirTimes)
{
    setUpRoom();
    // Three batches, each in seconds of its own on the archive's clock: Prosody stamps a
    // message with the time its loop last woke, up to a second behind.
    const auto pause = [] {
        // 2.2 seconds cover the lag of up to a second and the rounding to whole seconds. If a
        // batch ends at 10.9, its last stamp is second 10 at the latest; the next batch starts
        // after 13.1 and is stamped 12.1 or later, so second 12 at the earliest.
        const QDateTime until = QDateTime::currentDateTimeUtc().addMSecs(2200);
        EXPECT_TRUE(waitUntil([&] { return QDateTime::currentDateTimeUtc() > until; }, 4000));
    };
    const QStringList before = sayInTurn(numbered(30, QStringLiteral("before")));
    pause();
    // 300 messages are more than the 250 that Prosody gives in one page, so there the cut has to
    // hold over a page border too.
    const QStringList within = sayInTurn(numbered(300, QStringLiteral("within")));
    pause();
    const QStringList after = sayInTurn(numbered(30, QStringLiteral("after")));

    // The cuts, from the times the archive gives: the first second of `within` and the
    // last moment of its last second.
    const QList<QJsonObject> all = ofType(archive().lines, QStringLiteral("message"));
    // The indexes below are worked out from the sizes of the batches and are right only if the
    // full fetch has every message.
    ASSERT_EQ(all.size(), before.size() + within.size() + after.size());
    const auto timeOf = [&](int index) {
        return QDateTime::fromString(all.at(index).value(QLatin1String("time")).toString(),
                                     Qt::ISODate);
    };
    // With batches of 30, 300 and 30 messages these are 30 and 329; 29 and 330 are the neighbours
    // just outside the cut.
    const int firstWithin = before.size();
    const int lastWithin = firstWithin + within.size() - 1;
    // The cuts are made at whole seconds. If two batches shared a second, no cut could part them
    // and the cases below would fail for no fault of the program, so the test stops here.
    ASSERT_LT(timeOf(firstWithin - 1), timeOf(firstWithin));
    ASSERT_LT(timeOf(lastWithin), timeOf(lastWithin + 1));
    const QString since = timeOf(firstWithin).toString(Qt::ISODate);
    // A last stamp of 12:00:07 gives 12:00:07.999, which keeps in every message stamped within
    // that second. `beforeEnd` is made in the same way.
    const QString until = timeOf(lastWithin).addMSecs(999).toString(Qt::ISODateWithMs);
    const QString afterStart = timeOf(lastWithin + 1).toString(Qt::ISODate);
    const QString beforeEnd = timeOf(firstWithin - 1).addMSecs(999).toString(Qt::ISODateWithMs);

    // One case bounded on both sides and one open at each end. Together the three expected lists
    // make up the whole archive, so each batch is wanted by one case and must be absent from the
    // other two.
    const struct {
        QStringList arguments;
        QStringList expected;
    } cases[] = {
        {{QStringLiteral("--since"), since, QStringLiteral("--until"), until}, within},
        {{QStringLiteral("--since"), afterStart}, after},
        {{QStringLiteral("--until"), beforeEnd}, before},
    };
    for (const auto &cut : cases) {
        const Finished fetched = archive(cut.arguments);
        ASSERT_EQ(fetched.status, 0)
            << cut.arguments.join(' ').toStdString() << fetched.errors.toStdString();
        EXPECT_EQ(nickAndText(ofType(fetched.lines, QStringLiteral("message"))), cut.expected)
            << cut.arguments.join(' ').toStdString();
    }
}

TEST_P(LiveArchiveTest, WhatCannotBeReadEndsWithAReasonAndStatus)
{
    setUpRoom();
    QFile::setPermissions(writeFile(QStringLiteral("wrong.password"), "not it\n"),
                          QFile::ReadOwner | QFile::WriteOwner);
    // Apart from the password this account file is complete, with the real server, port and room,
    // so the run gets as far as the login and fails there.
    const QString wrongPassword = writeFile(
        QStringLiteral("wrong.account.json"),
        QJsonDocument(
            QJsonObject{
                {QStringLiteral("jid"), QStringLiteral("bot@localhost")},
                {QStringLiteral("password_file"), QStringLiteral("wrong.password")},
                {QStringLiteral("server"), QStringLiteral("127.0.0.1:%1").arg(m_server.port())},
                {QStringLiteral("tls"), QStringLiteral("disabled")},
                {QStringLiteral("rooms"), QJsonArray{room}}})
            .toJson());
    const QString account = writeAccount();
    // The exit status tells the kinds of failure apart: 2 for an account file that cannot be used,
    // 3 for what the server or the room refuses. The tests below add 4 for output that cannot be
    // written.
    const struct {
        const char *what;
        QStringList arguments;
        int status;
        QString reason;
    } cases[] = {
        {"no such room",
         {QStringLiteral("--account"), account, QStringLiteral("--room"),
          QStringLiteral("nowhere@conference.localhost")},
         3,
         QStringLiteral("there is no room nowhere@conference.localhost")},
        {"a wrong password",
         {QStringLiteral("--account"), wrongPassword, QStringLiteral("--room"), room},
         3,
         QStringLiteral("refused the login")},
        {"no account file",
         {QStringLiteral("--account"), workPath(QStringLiteral("missing.json")),
          QStringLiteral("--room"), room},
         2,
         QStringLiteral("missing.json")},
    };
    for (const auto &refused : cases) {
        const Finished fetched =
            runVeskHost(m_work.path(), QStringList{QStringLiteral("archive")} + refused.arguments,
                        workPath(QStringLiteral("refused.jsonl")));
        EXPECT_EQ(fetched.status, refused.status)
            << refused.what << ": " << fetched.errors.toStdString();
        EXPECT_TRUE(fetched.errors.contains(refused.reason))
            << refused.what << ": " << fetched.errors.toStdString();
        // Not even the protocol line may be out, so a refused fetch cannot be mistaken for the
        // transcript of an empty room.
        EXPECT_TRUE(fetched.lines.isEmpty()) << refused.what;
    }
}

TEST_P(LiveArchiveTest, AFetchLeavesTheBotOnTheSameAccountConnected)
{
    setUpRoom();
    // The bot starts before the batch and stays in the room during the fetch, so two sessions of
    // one account, under one nick, are there at the same time.
    startBot(linkSettings());
    const QStringList said = sayInTurn(numbered(20, QStringLiteral("hello")));

    const Finished fetched = archive();
    ASSERT_EQ(fetched.status, 0) << fetched.errors.toStdString();
    EXPECT_EQ(nickAndText(ofType(fetched.lines, QStringLiteral("message"))), said);

    ChatUser &ola = user(QStringLiteral("ola"));
    ola.say(room, QStringLiteral("see www.example.com"));
    // The warning for a link sent after the fetch shows that the bot still reads and writes in the
    // room. Waiting for it first also gives a lost connection or a departure time to be reported
    // before the counts below are taken.
    EXPECT_TRUE(waitUntil([&] { return botMessagesContaining(QStringLiteral("OSTRZEGAM")) == 1; }))
        << m_bot.errText().toStdString();
    EXPECT_EQ(m_bot.countActions({{QStringLiteral("action"), QStringLiteral("connection")},
                                  {QStringLiteral("state"), QStringLiteral("lost")}}),
              0)
        << m_bot.errText().toStdString();
    // The fetch joined and left under the bot's nick: the bot's own place stays.
    EXPECT_EQ(m_bot.countActions({{QStringLiteral("action"), QStringLiteral("room")},
                                  {QStringLiteral("state"), QStringLiteral("left")}}),
              0)
        << m_bot.errText().toStdString();
}

TEST_P(LiveArchiveTest, OnATerminalTheCountIsShownInPlaceAsPagesCome)
{
    setUpRoom();
    const QStringList said = sayInTurn(numbered(600, QStringLiteral("message")));
    // Called for the file it leaves in the work folder: the command names bot.account.json
    // relative to that folder, where the terminal process runs.
    writeAccount();
    // script(1) gives vesk-host a terminal for its standard error.
    const QString command = QStringLiteral("'%1' archive --account bot.account.json --room %2 "
                                           ">archive.jsonl")
                                .arg(vesk, room);
    QProcess terminal;
    terminal.setWorkingDirectory(m_work.path());
    terminal.setProcessChannelMode(QProcess::MergedChannels);
    // With -e script passes on the exit status of the command, which is checked below; -q drops
    // its own start and end messages, and its typescript goes to /dev/null. The command itself
    // redirects standard output to the file, so just the messages of standard error reach the
    // terminal.
    terminal.start(QStringLiteral("script"),
                   {QStringLiteral("-qec"), command, QStringLiteral("/dev/null")});
    ASSERT_TRUE(terminal.waitForFinished(30000));
    const QString shown = QString::fromUtf8(terminal.readAll());
    ASSERT_EQ(terminal.exitCode(), 0) << shown.toStdString();
    // The carriage return in front is what draws the count over the one before. 600 messages are
    // at least three pages under Prosody's limit of 250, so the count has grown on the way.
    EXPECT_TRUE(shown.contains(QStringLiteral("\rvesk-host: %1: 600 messages").arg(room)))
        << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("600 messages of %1 written").arg(room)))
        << shown.toStdString();

    // This run did not go through runVeskHost(), so the file is read here. A line that does not
    // parse becomes an empty object, which ofType() drops; the comparison then fails for the
    // missing message.
    QFile transcript(workPath(QStringLiteral("archive.jsonl")));
    ASSERT_TRUE(transcript.open(QIODevice::ReadOnly));
    QList<QJsonObject> lines;
    for (const QByteArray &line : transcript.readAll().split('\n'))
        if (!line.isEmpty())
            lines.append(QJsonDocument::fromJson(line).object());
    EXPECT_EQ(nickAndText(ofType(lines, QStringLiteral("message"))), said);
}

TEST_P(LiveArchiveTest, AnOutputThatCannotBeWrittenEndsTheFetchWithStatusFour)
{
    setUpRoom();
    sayInTurn(numbered(20, QStringLiteral("message")));
    // /dev/full can be opened but fails every write with "no space left". runVeskHost() does not
    // read it back, so the status and the errors are all there is to check.
    const Finished fetched = runVeskHost(m_work.path(),
                                         {QStringLiteral("archive"), QStringLiteral("--account"),
                                          writeAccount(), QStringLiteral("--room"), room},
                                         QStringLiteral("/dev/full"));
    EXPECT_EQ(fetched.status, 4) << fetched.errors.toStdString();
    EXPECT_TRUE(fetched.errors.contains(QStringLiteral("cannot write the output")))
        << fetched.errors.toStdString();
    // "messages of" is part of the closing report, as in "600 messages of ... written", which must
    // not follow a failed write.
    EXPECT_FALSE(fetched.errors.contains(QStringLiteral("messages of"))) << "reported as done";
}

TEST_P(LiveArchiveTest, AConnectionLostOnTheWayEndsTheFetchAsIncomplete)
{
    setUpRoom();
    sayInTurn(numbered(manyPagesOfMessages(), QStringLiteral("message")));
    // Run by hand instead of through runVeskHost(), which returns after the end of the process:
    // here the server has to go while the fetch is under way.
    QProcess fetch;
    fetch.setWorkingDirectory(m_work.path());
    fetch.setStandardOutputFile(workPath(QStringLiteral("archive.jsonl")));
    fetch.start(vesk, {QStringLiteral("archive"), QStringLiteral("--account"), writeAccount(),
                       QStringLiteral("--room"), room});
    // The server goes once the first page is out.
    ASSERT_TRUE(waitUntil(
        [&] { return QFileInfo(workPath(QStringLiteral("archive.jsonl"))).size() > 0; }, 10000));
    // The output has just begun and many pages are still to come, so the connection breaks in the
    // middle. With a handful of messages the fetch could be complete before this line.
    m_server.kill();
    ASSERT_TRUE(fetch.waitForFinished(10000));
    const QString errors = QString::fromUtf8(fetch.readAllStandardError());
    EXPECT_EQ(fetch.exitCode(), 3) << errors.toStdString();
    // The number in front of " messages" is left open, as it depends on how many pages came before
    // the server went.
    EXPECT_TRUE(
        errors.trimmed().endsWith(QStringLiteral(" messages: the transcript is incomplete")))
        << errors.toStdString();
    // The report of a finished fetch must be absent: a cut transcript has to be recognisable as
    // such.
    EXPECT_FALSE(errors.contains(QStringLiteral("messages of"))) << "reported as done";
}

TEST_P(LiveArchiveTest, APasswordProtectedRoomIsJoinedWithThePasswordOfTheAccountFile)
{
    // A room of its own, not the fixture's: setUpRoom() is not called, and anna creates and owns
    // this one by joining first.
    const QString secret = QStringLiteral("secret@conference.localhost");
    const QString roomPassword = QStringLiteral("open-Sesame-2");
    ChatUser &anna = user(QStringLiteral("anna"));
    ASSERT_TRUE(anna.join(secret, QStringLiteral("anna")));
    ASSERT_TRUE(anna.configureRoom(secret, {{QStringLiteral("passwordprotectedroom"), "1"},
                                            {QStringLiteral("roomsecret"), roomPassword}}));
    // Eve has no password and must be turned away. Without this check a room that ignored its
    // configuration would let the rest of the test pass for nothing.
    ASSERT_FALSE(user(QStringLiteral("eve")).join(secret, QStringLiteral("eve")));
    anna.say(secret, QStringLiteral("behind the password"));
    // Anna gets her own message back from the room, so the room has handled it before the fetch
    // starts.
    ASSERT_TRUE(anna.waitForMessage(secret, QStringLiteral("anna"), QStringLiteral("behind")));
    // The file ends in a newline that is not part of the password; if it were sent along, the room
    // would refuse the join.
    QFile::setPermissions(writeFile(QStringLiteral("secret.pw"), roomPassword.toUtf8() + "\n"),
                          QFile::ReadOwner | QFile::WriteOwner);
    // Here the entry in "rooms" is an object with the room's address and its password file, where
    // the account file for the wrong password above has the bare address.
    const QString account = writeAccount(
        {{QStringLiteral("rooms"), QJsonArray{QJsonObject{{QStringLiteral("jid"), secret},
                                                          {QStringLiteral("password_file"),
                                                           QStringLiteral("secret.pw")}}}}});

    const Finished fetched = runVeskHost(m_work.path(),
                                         {QStringLiteral("archive"), QStringLiteral("--account"),
                                          account, QStringLiteral("--room"), secret},
                                         workPath(QStringLiteral("secret.jsonl")));
    ASSERT_EQ(fetched.status, 0) << fetched.errors.toStdString();
    EXPECT_FALSE(fetched.errors.contains(QStringLiteral("cannot join")))
        << fetched.errors.toStdString();
    // The room's password must not be repeated in messages that may end up in a log.
    EXPECT_FALSE(fetched.errors.contains(roomPassword));
    // The owner, present, is seen only from inside the room.
    const QList<QJsonObject> joins = ofType(fetched.lines, QStringLiteral("join"));
    ASSERT_EQ(joins.size(), 1);
    EXPECT_EQ(joins.first().value(QLatin1String("nick")).toString(), "anna");
    EXPECT_EQ(joins.first().value(QLatin1String("status")).toInt(), 6);
    EXPECT_EQ(nickAndText(ofType(fetched.lines, QStringLiteral("message"))),
              QStringList{QStringLiteral("anna|behind the password")});
}

// Prosody keeps no message nested more than about 130 levels in its archive (its
// serializer gives up); one nested 100 levels deep is fetched with its text.
TEST_P(LiveArchiveTest, AMessageNestedAsDeepAsTheArchiveKeepsIsFetchedWithItsText)
{
    // Raw users send the bytes they are given, which allows markup nested to a chosen depth. Ola
    // joins first and so owns the room; eve writes both messages.
    RawXmppUser ola(QStringLiteral("ola"), passwordOf(QStringLiteral("ola")), m_server.port());
    ASSERT_TRUE(ola.joinRoom(room, QStringLiteral("ola"))) << ola.errorText().toStdString();
    RawXmppUser eve(QStringLiteral("eve"), passwordOf(QStringLiteral("eve")), m_server.port());
    ASSERT_TRUE(eve.joinRoom(room, QStringLiteral("eve"))) << eve.errorText().toStdString();
    const QByteArray opening = "<message to='" + room.toUtf8() +
                               "' type='groupchat'><body>hello</body><html "
                               "xmlns='http://jabber.org/protocol/xhtml-im'><body "
                               "xmlns='http://www.w3.org/1999/xhtml'>";
    const QByteArray closing = "</body></html></message>";
    const int depth = 100;
    // 100 opening tags, the link text and 100 closing tags. The plain body says just "hello", so
    // the link can reach the transcript only by way of the nested markup.
    eve.send(opening + QByteArray("<a>").repeated(depth) + "see www.example.com" +
             QByteArray("</a>").repeated(depth) + closing);
    // A message after the deep one shows that the archive and the fetch go on behind it.
    eve.send("<message to='" + room.toUtf8() + "' type='groupchat'><body>after</body></message>");

    Finished fetched;
    // Nothing here waits for the room to pass on the messages, so the fetch is repeated until they
    // are archived. Four lines are the protocol, the join of the owner ola and the two messages. A
    // status other than 0 ends the wait at once, and the check below prints its errors.
    EXPECT_TRUE(waitUntil(
        [&] {
            fetched = archive();
            return fetched.status != 0 || fetched.lines.size() == 4;
        },
        15000));
    ASSERT_EQ(fetched.status, 0) << fetched.errors.toStdString();
    const QStringList messages = nickAndText(ofType(fetched.lines, QStringLiteral("message")));
    ASSERT_EQ(messages.size(), 2);
    // The plain body comes first and the text of the markup follows on a new line of the same
    // message.
    EXPECT_TRUE(messages.first().startsWith(QStringLiteral("eve|hello\n")));
    EXPECT_TRUE(messages.first().contains(QStringLiteral("see www.example.com")));
    EXPECT_EQ(messages.last(), QStringLiteral("eve|after"));
    EXPECT_TRUE(ola.isConnected() && eve.isConnected());
}

// A server whose rooms keep no archive.
class LiveNoArchiveTest : public LiveArchiveTest {
protected:
    LiveNoArchiveTest()
    {
        // The base constructor has already run and asked for an archive; these settings replace
        // its choice.
        if (onEjabberd())
            ejabberd().setRoomsArchive(false);
        else
            prosody().setRoomModules({});
    }
};

TEST_P(LiveNoArchiveTest, ARoomThatKeepsNoArchiveIsRefused)
{
    // Someone must be in the room for it to exist, or the fetch would be refused for want of a
    // room and not of an archive.
    ASSERT_TRUE(user(QStringLiteral("anna")).join(room, QStringLiteral("anna")));
    const Finished fetched = archive();
    EXPECT_EQ(fetched.status, 3) << fetched.errors.toStdString();
    EXPECT_TRUE(fetched.errors.contains(QStringLiteral("keeps no message archive")))
        << fetched.errors.toStdString();
    EXPECT_TRUE(fetched.lines.isEmpty());
}

TEST_P(LiveArchiveTest, RoomsTheBotMayNotReadAreRefusedWithTheRoomsReason)
{
    ChatUser &anna = user(QStringLiteral("anna"));
    const QString membersOnly = QStringLiteral("staff@conference.localhost");
    const QString banned = QStringLiteral("closed@conference.localhost");
    ASSERT_TRUE(anna.join(membersOnly, QStringLiteral("anna")));
    ASSERT_TRUE(anna.configureRoom(membersOnly, {{QStringLiteral("membersonly"), "1"}}));
    anna.say(membersOnly, QStringLiteral("for members"));
    ASSERT_TRUE(anna.join(banned, QStringLiteral("anna")));
    // The two rooms shut the bot out in different ways: the first because it is no member, this
    // one because it is banned by address.
    ASSERT_TRUE(anna.setAffiliation(banned, QStringLiteral("bot@localhost"),
                                    QXmppMucItem::OutcastAffiliation));
    anna.say(banned, QStringLiteral("not for the bot"));
    ASSERT_TRUE(anna.waitForMessage(banned, QStringLiteral("anna"), QStringLiteral("not for")));
    // Both kinds of refusal reach the program as the same "forbidden", so one text, which explains
    // both causes, is expected for either room.
    for (const QString &closed : {membersOnly, banned}) {
        const Finished fetched =
            runVeskHost(m_work.path(),
                        {QStringLiteral("archive"), QStringLiteral("--account"), writeAccount(),
                         QStringLiteral("--room"), closed},
                        workPath(QStringLiteral("closed.jsonl")));
        EXPECT_EQ(fetched.status, 3) << closed.toStdString() << fetched.errors.toStdString();
        EXPECT_TRUE(fetched.errors.trimmed().endsWith(
            closed + QStringLiteral(" does not let bot@localhost read its archive: forbidden (a "
                                    "members-only room needs the account as a member; an "
                                    "account banned from the room is shut out)")))
            << fetched.errors.toStdString();
        EXPECT_TRUE(fetched.lines.isEmpty()) << closed.toStdString();
    }
}

// The tests of a TEST_P suite run just for the parameters given here. LiveNoArchiveTest needs a
// line of its own although it derives from LiveArchiveTest; it does not run the tests of its base.
INSTANTIATE_TEST_SUITE_P(Servers, LiveArchiveTest, everyServer(), serverTestName);
INSTANTIATE_TEST_SUITE_P(Servers, LiveNoArchiveTest, everyServer(), serverTestName);
