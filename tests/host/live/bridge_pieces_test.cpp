// The live host's pieces that need no server: XHTML-IM font sizes as format runs, the
// account file, the state file of pending ban lifts, and the live kinds of output.
#include "host/live/account_file.h"
#include "host/live/lift_state.h"
#include "host/live/live_output.h"
#include "host/live/xhtml_runs.h"

#include "tests/host/live/captured_console.h"
#include "tests/host/live/file_size_limit.h"
#include "tests/support/qt_printers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <sys/stat.h>

namespace {

// One piece of XHTML with the plain text and the runs it must give. The expected runs follow one
// another without gaps: for "hi BIG end" they are 0 to 3, 3 to 6 and 6 to 10, which together cover
// its ten characters.
struct RunsCase {
    const char *name;
    const char *xhtml;
    const char *text;
    std::vector<std::array<int, 3>> runs; // offset, length, size
};

// Reads each case with 10 pt as the size of unsized text.
void expectRuns(const std::vector<RunsCase> &cases)
{
    for (const RunsCase &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const XhtmlText read = readXhtml(QString::fromUtf8(testCase.xhtml), 10);
        EXPECT_TRUE(read.valid);
        EXPECT_EQ(read.text, QString::fromUtf8(testCase.text));
        // A wrong number of runs ends the helper here, since the loop below indexes both lists by
        // the same counter and would read past the shorter one. The remaining cases are then not
        // run.
        ASSERT_EQ(read.runs.size(), static_cast<int>(testCase.runs.size()));
        for (int index = 0; index < read.runs.size(); ++index) {
            EXPECT_EQ(read.runs.at(index).offset, testCase.runs.at(index)[0]);
            EXPECT_EQ(read.runs.at(index).length, testCase.runs.at(index)[1]);
            EXPECT_EQ(read.runs.at(index).fontSize, testCase.runs.at(index)[2]);
            // Family and colour are the same for all cases, including the one whose span says
            // color:red: from the style, these cases expect just the size to be taken over.
            EXPECT_EQ(read.runs.at(index).fontFamily, QStringLiteral("Arial"));
            EXPECT_EQ(read.runs.at(index).color, QStringLiteral("#000000"));
        }
    }
}

// The size of "x" in a span with `style` inside a 20 pt span.
int sizeInTwentyPoints(const QString &style)
{
    // The outer span sets 20 pt while the default passed in is 10, so a relative size shows which
    // of the two it was taken from: 50% must give 10, not 5.
    const XhtmlText read = readXhtml(QStringLiteral("<span style='font-size:20pt'><span style='") +
                                         style + QStringLiteral("'>x</span></span>"),
                                     10);
    // Anything but exactly one run gives -1, which no caller expects as a size, so a badly split
    // or empty result fails the comparison instead of crashing on first().
    return read.runs.size() == 1 ? read.runs.first().fontSize : -1;
}

} // namespace

TEST(XhtmlRuns, EveryStretchOfTextBecomesARunInPoints)
{
    // Sizes end up in whole points: 16px is 12, at three quarters of a point to the pixel, and a
    // bare number counts as points. Neighbouring text of equal size is merged into one run, but an
    // unsized gap keeps two equal spans apart. A line break adds one character in the size around
    // it, which is why "x" and its break make a run of length 2. A declaration that cannot be read
    // as a size is passed over, and the enclosing size stays in force.
    expectRuns({
        {"one span", "<p><span style='font-size: 30pt'>HUGE</span></p>", "HUGE", {{0, 4, 30}}},
        {"pixels", "<span style='font-size:16px'>abc</span>", "abc", {{0, 3, 12}}},
        {"bare number, last one wins",
         "<span style='font-size: 9; font-size: 11'>ab</span>",
         "ab",
         {{0, 2, 11}}},
        {"unsized text around a span",
         "<p>hi <span style='font-size:20pt'>BIG</span> end</p>",
         "hi BIG end",
         {{0, 3, 10}, {3, 3, 20}, {6, 4, 10}}},
        {"the unsized gap between two spans that do not touch",
         "<span style='font-size:30pt'>AB</span>cd<span style='font-size:30pt'>EF</span>",
         "ABcdEF",
         {{0, 2, 30}, {2, 2, 10}, {4, 2, 30}}},
        {"two spans of one size that touch are one run",
         "<span style='font-size:30pt'>AB</span><span style='font-size:30pt'>EF</span>",
         "ABEF",
         {{0, 4, 30}}},
        {"nested sizes",
         "<span style='font-size:8pt'>a<span style='font-size:40pt'>BB</span>c</span>",
         "aBBc",
         {{0, 1, 8}, {1, 2, 40}, {3, 1, 8}}},
        {"30 pt inside 10 pt is 30 pt",
         "<span style='font-size:10pt'><span style='font-size:30pt'>LOUD</span></span>",
         "LOUD",
         {{0, 4, 30}}},
        {"a span without a size inside a sized one keeps its size",
         "<span style='font-size:30pt'>a<b>b</b></span>",
         "ab",
         {{0, 2, 30}}},
        {"a line break is a line feed in the size in force",
         "<p>x<br/><span style='color:red;font-size:14pt'>yz</span></p>",
         "x\nyz",
         {{0, 2, 10}, {2, 2, 14}}},
        {"a value that is no size is no declaration",
         "<span style='font-size:30pt'><span style='font-size: big'>x</span></span>",
         "x",
         {{0, 1, 30}}},
        {"no sizes", "<p><b>bold</b></p>", "bold", {{0, 4, 10}}},
    });
    // Markup with unclosed elements is reported as invalid, not read as far as it goes.
    EXPECT_FALSE(readXhtml(QStringLiteral("<p><span>"), 10).valid);
}

TEST(XhtmlRuns, EveryUnitAndKeywordIsReadInPoints)
{
    // Relative sizes are measured against the enclosing 20 pt: 1.5em and 150% give 30, "larger"
    // gives 24 (20 times 1.2) and "smaller" gives 17, which is 20 divided by 1.2 and rounded. The
    // named sizes from xx-small to xxx-large are fixed and ignore the 20. In the last two rows,
    // 200% after 12pt is still 40, because it refers to the parent and not to the declaration
    // before it, and a nonsense value leaves the 2em before it standing.
    const std::pair<const char *, int> sizes[] = {
        {"font-size: 15pt", 15},
        {"font-size: 15.4pt", 15},
        {"font-size: 15", 15},
        {"font-size: 32px", 24},
        {"font-size: 1.5em", 30},
        {"font-size: 150%", 30},
        {"font-size: 50%", 10},
        {"font-size: 15PT", 15},
        {"font-size: 15pt !important", 15},
        {"font-size: xx-small", 7},
        {"font-size: x-small", 8},
        {"font-size: small", 10},
        {"font-size: medium", 12},
        {"font-size: large", 14},
        {"font-size: x-large", 18},
        {"font-size: xx-large", 24},
        {"font-size: xxx-large", 36},
        {"font-size: smaller", 17},
        {"font-size: larger", 24},
        {"font-size: 12pt; font-size: 200%", 40},
        {"font-size: 2em; font-size: nonsense", 40},
    };
    for (const auto &size : sizes) {
        SCOPED_TRACE(size.first);
        EXPECT_EQ(sizeInTwentyPoints(QLatin1String(size.first)), size.second);
    }
}

TEST(XhtmlRuns, ASizeNoFontCanHaveIsOutsideEveryWindow)
{
    // Unlike "big" in the cases above, these are numbers, so they count as declarations and do not
    // fall back to the enclosing size. They fail in different ways: zero or negative, not finite,
    // too large for a double, rounded down to nothing (0.2pt), or too large after scaling, as 1e6%
    // of 20 pt is 200000 pt. They all share one result.
    const char *const absurd[] = {
        "font-size: 0pt",   "font-size: -5pt",    "font-size: 1e40pt", "font-size: 1e999pt",
        "font-size: NaNpt", "font-size: inf",     "font-size: -1em",   "font-size: 0%",
        "font-size: 0.2pt", "font-size: 10001pt", "font-size: 1e6%",
    };
    for (const char *style : absurd) {
        SCOPED_TRACE(style);
        EXPECT_EQ(sizeInTwentyPoints(QLatin1String(style)), outOfWindowSize);
    }
    // The shared value has to lie above the highest limit that can be set. Otherwise a generous
    // size window could let an absurd size through, even one that was declared as 0pt.
    EXPECT_GT(outOfWindowSize, 999); // the largest limit the settings allow
}

TEST(XhtmlRuns, TheBotsRunsSurviveTheTripThroughXhtml)
{
    VeskTextFormat run = plainRuns(8).first();
    // The family name carries a semicolon and a second size. If it were written into the style
    // attribute unquoted, it would end the family and start a declaration of its own, and 99 could
    // take the place of 8.
    run.fontFamily = QStringLiteral("Arial; font-size: 99pt");
    // The text holds markup characters and quotes, which must be escaped on the way out for the
    // reader to give back the same string.
    const QString text = QStringLiteral("a <b> & \"c\"");
    const QString body = xhtmlBody(text, {run});
    const XhtmlText read = readXhtml(body, 10);
    EXPECT_EQ(read.text, text);
    // The count is asserted before first() is called, and the produced XHTML is printed if it is
    // wrong.
    ASSERT_EQ(read.runs.size(), 1) << body.toStdString();
    EXPECT_EQ(read.runs.first().fontSize, 8);
    EXPECT_EQ(read.runs.first().length, text.size());

    // The second half sends two runs of different size over seven characters: "ab" at 8 pt and
    // "cde" at 20 pt. The copy is made before the length of the first run is shortened, so the
    // fields not set here are the same in both.
    VeskTextFormat second = run;
    run.length = 2;
    second.offset = 2;
    second.length = 3;
    second.fontSize = 20;
    const QList<VeskTextFormat> split =
        readXhtml(xhtmlBody(QStringLiteral("abcdefg"), {run, second}), 10).runs;
    // Three runs come back from two, because "fg" belongs to neither and is read as a stretch of
    // its own. The middle one must still start at 2 with length 3.
    ASSERT_EQ(split.size(), 3);
    EXPECT_EQ(split.at(1).offset, 2);
    EXPECT_EQ(split.at(1).length, 3);
    EXPECT_EQ(split.at(1).fontSize, 20);
}

// Gives each test a temporary folder of its own, removed when the test ends, so password and
// account files never carry over from one test to the next.
class AccountFileTest : public ::testing::Test {
protected:
    // Writes a file below the folder and returns its full path, which can go straight into
    // readAccountFile: the local QFile is closed, and its data flushed, before the caller uses the
    // path. An existing file of that name is replaced, so a test can write "a.json" again for each
    // case. Subfolders must exist beforehand.
    QString write(const QString &name, const QByteArray &content)
    {
        QFile file(m_folder.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
        return file.fileName();
    }

    QTemporaryDir m_folder;
};

TEST_F(AccountFileTest, DefaultsComeFromTheJid)
{
    // The password is the first line without its line ending, be it "\r\n" or "\n". The second
    // line is there to prove that it is ignored.
    write(QStringLiteral("secret"), "p4ss word\r\nsecond line\n");
    // Owner read and write plus read for others is mode 0604, the number the warning below must
    // show. The file is still read: loose permissions give a warning, not a refusal.
    QFile::setPermissions(m_folder.filePath(QStringLiteral("secret")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
    XmppAccount account;
    QString error;
    ASSERT_TRUE(readAccountFile(write(QStringLiteral("a.json"),
                                      "{\"jid\": \"guard@chat.example.org\", \"password_file\": "
                                      "\"secret\", \"rooms\": [\"r@muc.example.org\", "
                                      "\"R@Muc.Example.org\"]}"),
                                &account, &error))
        << error.toStdString();
    EXPECT_EQ(account.password, QStringLiteral("p4ss word"));
    // Host and nick were not given, so they come from the two halves of the jid. Port 5222 is the
    // standard XMPP client port, and TLS is required unless the file says otherwise.
    EXPECT_EQ(account.host, QStringLiteral("chat.example.org"));
    EXPECT_EQ(account.port, 5222);
    EXPECT_TRUE(account.tlsRequired);
    EXPECT_EQ(account.nick, QStringLiteral("guard"));
    // The two rooms differ in letter case alone. Addresses are lower-cased before they are
    // compared, so a single room remains.
    EXPECT_EQ(account.rooms, QStringList{QStringLiteral("r@muc.example.org")});
    EXPECT_EQ(account.fontSize, 10);
    EXPECT_EQ(account.warnings,
              QStringList{m_folder.filePath(QStringLiteral("secret")) +
                          QStringLiteral(": other users can read or change the password (mode "
                                         "0604); chmod 600 it")});

    QFile::setPermissions(m_folder.filePath(QStringLiteral("secret")),
                          QFile::ReadOwner | QFile::WriteOwner);
    // The same account object is passed again on purpose: the warning of the first reading must be
    // gone, not kept or added to.
    ASSERT_TRUE(readAccountFile(m_folder.filePath(QStringLiteral("a.json")), &account, &error));
    EXPECT_TRUE(account.warnings.isEmpty());
}

// A bot is bounded by the rooms it can hold, not by the bytes their addresses take: a
// list far beyond what 64 KiB held is read whole, one room past the limit is refused.
TEST_F(AccountFileTest, RoomsAreBoundedByTheirNumberNotByTheFilesSize)
{
    write(QStringLiteral("secret"), "p4ss\n");
    QFile::setPermissions(m_folder.filePath(QStringLiteral("secret")),
                          QFile::ReadOwner | QFile::WriteOwner);
    // Builds an account file with the given number of rooms. The index in the name keeps the
    // addresses distinct; equal ones would be merged and the count would fall short of the limit.
    // At about 60 bytes a room, 20000 of them take more than a megabyte.
    const auto accountWith = [this](int rooms) {
        QByteArray list;
        for (int index = 0; index < rooms; ++index)
            list += (index > 0 ? ",\"" : "\"") + QByteArray("lobby-of-a-long-room-name-") +
                    QByteArray::number(index) + "@conference.chat.example.org\"";
        return write(QStringLiteral("a.json"),
                     "{\"jid\": \"guard@chat.example.org\", \"password_file\": \"secret\", "
                     "\"rooms\": [" +
                         list + "]}");
    };
    XmppAccount account;
    QString error;
    ASSERT_TRUE(readAccountFile(accountWith(20000), &account, &error)) << error.toStdString();
    EXPECT_EQ(account.rooms.size(), 20000);
    // Confirms that the file really is larger than 64 KiB, without which the successful reading
    // above would prove nothing about size.
    EXPECT_GT(QFileInfo(m_folder.filePath(QStringLiteral("a.json"))).size(), 64 * 1024);
    // One room more is the smallest list that must fail, so the two calls pin the limit from both
    // sides.
    EXPECT_FALSE(readAccountFile(accountWith(20001), &account, &error));
    EXPECT_EQ(error, m_folder.filePath(QStringLiteral("a.json")) +
                         QStringLiteral(": \"rooms\" lists more than 20000 rooms, more than one "
                                        "bot can guard: share them among several bots"));
}

TEST_F(AccountFileTest, RetractionAndManagementAreReadOrRefusedByName)
{
    write(QStringLiteral("secret"), "pw\n");
    // The object is left open: each case adds its members and the closing brace, so the part under
    // test is the sole difference between them.
    const QByteArray base =
        "{\"jid\": \"a@b\", \"password_file\": \"secret\", \"rooms\": [\"r@m\"]";
    // The minutes run from 0 to 1440, a whole day, so 1441 is the first value refused above and -1
    // the first below. List items are counted from 1 in messages, which makes the bad second
    // manager "item 2". A management room needs the form of a full room address; "mods" alone has
    // no server.
    const struct {
        const char *members;
        const char *refusal; // empty: read
    } cases[] = {
        {"", ""},
        {", \"retract\": \"offences\", \"retract_recent_minutes\": 15", ""},
        {", \"retract\": \"sometimes\"", "\"retract\" is \"never\", \"kicked\" or \"offences\""},
        {", \"retract_recent_minutes\": -1", "\"retract_recent_minutes\" must be an integer"},
        {", \"retract_recent_minutes\": 1441", "from 0 to 1440"},
        {", \"management_room\": \"Mods@M\", \"managers\": [\"Boss@B\"]", ""},
        {", \"management_room\": \"mods\"", "\"management_room\": \"mods\" is no room address"},
        {", \"managers\": \"boss@b\"", "\"managers\" must be an array"},
        {", \"managers\": [\"boss@b\", \"boss\"]", "\"managers\" item 2"},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.members);
        // Account and error are new for each case, so nothing left from an earlier file can make a
        // later check pass.
        XmppAccount account;
        QString error;
        const bool read = readAccountFile(
            write(QStringLiteral("a.json"), base + testCase.members + "}"), &account, &error);
        EXPECT_EQ(read, testCase.refusal[0] == '\0');
        // Looks for a fragment instead of the whole message. For a case that must be read this
        // holds whatever the error says, and the check above does the work.
        EXPECT_TRUE(error.contains(QLatin1String(testCase.refusal))) << error.toStdString();
    }
    // Reads the accepted members once more to look at their values, which the loop does not do.
    // Mixed-case addresses go in and must come out in lower case.
    XmppAccount account;
    QString error;
    ASSERT_TRUE(readAccountFile(
        write(QStringLiteral("a.json"),
              base + ", \"retract\": \"never\", \"management_room\": \"Mods@M\", \"managers\": "
                     "[\"Boss@B\"]}"),
        &account, &error));
    EXPECT_EQ(account.retraction.when, RetractionSettings::When::Never);
    EXPECT_EQ(account.managementRoom, QStringLiteral("mods@m"));
    EXPECT_EQ(account.managers, QStringList{QStringLiteral("boss@b")});
    // The management room is joined with the others.
    EXPECT_EQ(account.rooms, (QStringList{QStringLiteral("r@m"), QStringLiteral("mods@m")}));
}

TEST_F(AccountFileTest, MistakesNameTheMemberAndNeverTheSecret)
{
    write(QStringLiteral("secret"), "Top-Secret-1\n");
    // The second entry is a part of the message, or empty where the file must be read. Switching
    // TLS off is accepted for the literal loopback address [::1] but not for "localhost", which is
    // a name and not an address. Port 99999 exceeds the highest port, 65535. A member that stands
    // twice is refused, so neither value silently wins, and "\a" is not an escape that JSON knows.
    const char *cases[][2] = {
        {"{\"jid\": \"a@b\", \"password_file\": \"secret\", \"rooms\": [\"r@m\"], \"server\": "
         "\"[::1]:5300\", \"tls\": \"disabled\"}",
         ""},
        {"{\"jid\": \"a@b\", \"password_file\": \"secret\", \"rooms\": [\"r@m\"], \"server\": "
         "\"localhost:5300\", \"tls\": \"disabled\"}",
         "loopback address"},
        {"{\"jid\": \"a@b\", \"password_file\": \"secret\", \"rooms\": [\"r@m\"], \"server\": "
         "\"b:99999\"}",
         "\"server\""},
        {"{\"jid\": \"a@b\", \"password_file\": \"secret\", \"rooms\": [\"r@m\"], \"ca_file\": "
         "\"secret\"}",
         "holds no PEM certificate"},
        {"{\"jid\": \"a@b\", \"password_file\": \"secret\", \"rooms\": [\"r@m/x\"]}",
         "\"rooms\" item 1"},
        {"{\"jid\": \"a@b\", \"password_file\": \"secret\", \"rooms\": [\"r@m\"], \"font_size\": "
         "0}",
         "\"font_size\""},
        {"{\"jid\": \"a@b\", \"rooms\": [\"r@m\"]}", "\"password_file\" is missing"},
        {"{\"jid\": \"a@b\", \"password_file\": \"secret\", \"rooms\": [\"r@m\"], \"tls\": "
         "\"required\", \"tls\": \"disabled\"}",
         "member \"tls\" stands twice"},
        {"{\"jid\": \"a@b\", \"password_file\": \"secret\", \"rooms\": [\"r@m\"], \"nick\": "
         "\"\\a\"}",
         "invalid JSON"},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase[0]);
        XmppAccount account;
        QString error;
        const bool read =
            readAccountFile(write(QStringLiteral("a.json"), testCase[0]), &account, &error);
        EXPECT_EQ(read, testCase[1][0] == '\0');
        EXPECT_TRUE(error.contains(QLatin1String(testCase[1]))) << error.toStdString();
        // The check matters most for the case that names the password file as "ca_file": its
        // content is then looked at as a certificate, and the complaint must not quote it. The
        // test looks for a part of the password, so a shortened quotation would be caught as well.
        EXPECT_FALSE(error.contains(QStringLiteral("Top-Secret")));
    }
}

TEST_F(AccountFileTest, ARoomMayCarryThePasswordOfItsJoin)
{
    // The account file goes into a subfolder together with its password files. Paths resolved
    // against the current folder or the parent would not find them.
    ASSERT_TRUE(QDir(m_folder.path()).mkpath(QStringLiteral("bots")));
    write(QStringLiteral("bots/secret"), "Top-Secret-1\n");
    write(QStringLiteral("bots/b.pw"), "room-Secret-2\r\nnot this\n");
    // This file gets mode 0600, so the single warning expected below can come from the room's
    // password file alone.
    QFile::setPermissions(m_folder.filePath(QStringLiteral("bots/secret")),
                          QFile::ReadOwner | QFile::WriteOwner);
    // Read access for the group makes this 0640, which is warned about just like access for
    // others.
    QFile::setPermissions(m_folder.filePath(QStringLiteral("bots/b.pw")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
    XmppAccount account;
    QString error;
    // The relative paths are taken from the account file's folder, wherever the bot runs.
    ASSERT_TRUE(readAccountFile(
        write(QStringLiteral("bots/a.json"),
              "{\"jid\": \"a@b\", \"password_file\": \"secret\", \"rooms\": [\"a@m\", "
              "{\"jid\": \"B@m\", \"password_file\": \"b.pw\"}, {\"jid\": \"c@m\"}, "
              "{\"jid\": \"b@M\", \"password_file\": \"b.pw\"}]}"),
        &account, &error))
        << error.toStdString();
    EXPECT_EQ(account.password, QStringLiteral("Top-Secret-1"));
    // Rooms given as strings and as objects can be mixed, and keep their order. "B@m" and "b@M"
    // are one room; naming it twice is accepted here because both entries give the same password
    // file.
    EXPECT_EQ(account.rooms,
              (QStringList{QStringLiteral("a@m"), QStringLiteral("b@m"), QStringLiteral("c@m")}));
    // Rooms without a password file have no entry at all. The key is the lower-cased address, so a
    // lookup has to use that form.
    EXPECT_EQ(account.roomPasswords.size(), 1);
    EXPECT_EQ(account.roomPasswords.value(QStringLiteral("b@m")), QStringLiteral("room-Secret-2"));
    // The list is compared whole: the file is named by two entries but warned about once.
    EXPECT_EQ(account.warnings,
              QStringList{m_folder.filePath(QStringLiteral("bots/b.pw")) +
                          QStringLiteral(": other users can read or change the password (mode "
                                         "0640); chmod 600 it")});
}

// A FIFO in a password file's place would hold the start-up until someone wrote to it.
TEST_F(AccountFileTest, PasswordFilesAreRegularFilesAndRoomObjectsHoldNothingElse)
{
    // Both passwords contain "Secret", so one search at the end of the loop covers the account's
    // password and the room's.
    write(QStringLiteral("secret"), "Top-Secret-1\n");
    write(QStringLiteral("room.pw"), "room-Secret-2\n");
    write(QStringLiteral("empty.pw"), "\n");
    // mkfifo takes the path as bytes, so the QString is converted to the encoding of the file
    // system first.
    const QByteArray fifo = QFile::encodeName(m_folder.filePath(QStringLiteral("fifo")));
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0) << std::strerror(errno);
    ASSERT_TRUE(QDir(m_folder.path()).mkpath(QStringLiteral("folder")));
    // Messages show password files by their resolved path, so the expected texts are put together
    // with the folder at run time. "/dev/null" is absolute and stays as it is.
    const QString path = m_folder.path() + QLatin1Char('/');
    // In the first three cases the account's own password file is at fault. The others name a
    // readable one, so the error has to come from the rooms, and those about an unusable file
    // begin with the room it belongs to. An inline "password" is refused by its member name,
    // without the value. The last case lists a room twice, once with a password file and once
    // without, which counts as a contradiction and not as a repetition.
    const struct {
        const char *rooms;
        const char *passwordFile;
        QString error;
    } cases[] = {
        {"\"r@m\"", "fifo",
         "\"password_file\": " + path + "fifo: cannot read it: it is a FIFO, not a regular file"},
        {"\"r@m\"", "folder",
         "\"password_file\": " + path + "folder: cannot read it: it is a folder"},
        {"\"r@m\"", "/dev/null",
         "\"password_file\": /dev/null: cannot read it: it is a device, not a regular file"},
        {"{\"jid\": \"r@m\", \"password_file\": \"fifo\"}", "secret",
         "r@m: \"password_file\": " + path +
             "fifo: cannot read it: it is a FIFO, not a regular "
             "file"},
        {"{\"jid\": \"r@m\", \"password_file\": \"folder\"}", "secret",
         "r@m: \"password_file\": " + path + "folder: cannot read it: it is a folder"},
        {"{\"jid\": \"r@m\", \"password_file\": \"nowhere\"}", "secret",
         "r@m: \"password_file\": " + path + "nowhere: cannot read it: No such file or directory"},
        {"{\"jid\": \"r@m\", \"password_file\": \"empty.pw\"}", "secret",
         "r@m: \"password_file\": " + path + "empty.pw holds no password on its first line"},
        {"\"q@m\", {\"jid\": \"r@m\", \"password\": \"room-Secret-2\"}", "secret",
         "unknown member \"password\" in \"rooms\" item 2"},
        {"{\"password_file\": \"room.pw\"}", "secret", "\"rooms\" item 1 needs the member \"jid\""},
        {"{\"jid\": \"r@m\", \"password_file\": 7}", "secret",
         "member \"password_file\" of \"rooms\" item 1 must be a string, not the number 7"},
        {"{\"jid\": \"r@m\", \"password_file\": \"\"}", "secret",
         "\"password_file\" of \"rooms\" item 1 names no file"},
        {"{\"jid\": \"r@m/bot\"}", "secret",
         "\"rooms\" item 1 is no room address of the form room@conference.server"},
        {"{\"jid\": \"r@m\", \"password_file\": \"room.pw\"}, \"R@m\"", "secret",
         "\"rooms\" item 2: r@m is listed before with another \"password_file\""},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.rooms);
        const QString account =
            write(QStringLiteral("a.json"), "{\"jid\": \"a@b\", \"password_file\": \"" +
                                                QByteArray(testCase.passwordFile) +
                                                "\", \"rooms\": [" + testCase.rooms + "]}");
        XmppAccount read;
        QString error;
        EXPECT_FALSE(readAccountFile(account, &read, &error));
        // Compared in full, unlike the fragments in the tests above: the account file's path comes
        // first, then the problem.
        EXPECT_EQ(error, account + QStringLiteral(": ") + testCase.error);
        EXPECT_FALSE(error.contains(QStringLiteral("Secret")));
    }
}

TEST(LiftStateFile, WhatIsSavedIsLoadedAgainAndASecondBanKeepsTheFirstAffiliation)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("state.json"));
    QString error;
    // The milliseconds are there to show that saving does not cut the time to whole seconds.
    const QDateTime until =
        QDateTime::fromString(QStringLiteral("2031-02-03T04:05:06.789Z"), Qt::ISODateWithMs);
    {
        // This object has to be gone before the file is loaded again: it holds the state file's
        // lock until it is destroyed, and a second load would be refused meanwhile.
        LiftState state(path);
        ASSERT_TRUE(state.load(&error)) << "a missing file holds no lifts";
        state.add(
            {QStringLiteral("r@m"), QStringLiteral("ola@b"), QStringLiteral("member"), until});
        // The same person banned again in the same room: the later end replaces the earlier one,
        // but "member" stays as the affiliation to give back. Taking over "none" would lose the
        // membership the person had before the first ban.
        state.add({QStringLiteral("r@m"), QStringLiteral("ola@b"), QStringLiteral("none"),
                   until.addSecs(60)});
        // The same jid in another room is a lift of its own, so three calls to add leave two
        // lifts.
        state.add({QStringLiteral("s@m"), QStringLiteral("ola@b"), QStringLiteral("none"), until});
        ASSERT_TRUE(state.save(&error)) << error.toStdString();
    }

    LiftState loaded(path);
    ASSERT_TRUE(loaded.load(&error)) << error.toStdString();
    ASSERT_EQ(loaded.lifts().size(), 2);
    const PendingLift *lift = loaded.find(QStringLiteral("r@m"), QStringLiteral("ola@b"));
    ASSERT_NE(lift, nullptr);
    EXPECT_EQ(lift->affiliation, QStringLiteral("member"));
    // The end is that of the second ban, 60 seconds after the first, with its milliseconds intact.
    EXPECT_EQ(lift->until, until.addSecs(60));
    loaded.remove(QStringLiteral("r@m"), QStringLiteral("ola@b"));
    // A lift that is not there is reported as a null pointer, so callers must test the result of
    // find before using it.
    EXPECT_EQ(loaded.find(QStringLiteral("r@m"), QStringLiteral("ola@b")), nullptr);
    EXPECT_EQ(loaded.lifts().size(), 1);
}

namespace {

// The placeholder for a file that cannot be opened keeps it apart from one that exists and is
// empty, which would give an empty array.
QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

// Hands the content back so that a caller can keep it for a later comparison.
QByteArray writeState(const QString &path, const QByteArray &content)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
    return content;
}

// A lift without mistakes, placed before a faulty one so that the number in the message has to be
// counted and is not simply 1.
const char goodLift[] =
    "{\"room\": \"r@m\", \"jid\": \"ola@b\", \"affiliation\": \"none\", \"until\": "
    "\"2031-02-03T04:05:06Z\"}";

} // namespace

TEST(LiftStateFile, AMistakeNamesTheLiftAndWhatIsWrongAndTheFileIsKept)
{
    const QByteArray good(goodLift);
    // The checks are strict: an unknown member, an empty string or an affiliation other than
    // "none" and "member" makes the whole file unusable. A time without the closing "Z" is refused
    // although it is otherwise well formed, since it does not say that it is UTC.
    const struct {
        QByteArray content;
        const char *problem; // after "PATH: not a state file ... (it is left as it is): "
    } cases[] = {
        {"[]", "it must be an object with a \"lifts\" array"},
        {"{\"lifts\": [" + good + ", 7]}", "lift 2 is not an object"},
        {"{\"lifts\": [" + good + ", " + good +
             ", {\"room\": \"r@m\", \"jid\": \"\", "
             "\"affiliation\": \"none\", \"until\": \"2031-02-03T04:05:06Z\"}]}",
         "lift 3 has no non-empty string \"jid\""},
        {"{\"lifts\": [{\"room\": \"r@m\", \"jid\": \"ola@b\", \"affiliation\": \"none\", "
         "\"until\": \"2031-02-03T04:05:06Z\", \"nick\": \"ola\"}]}",
         "lift 1 has members besides room, jid, affiliation and until"},
        {"{\"lifts\": [" + good +
             ", {\"room\": \"r@m\", \"jid\": \"eve@b\", \"affiliation\": "
             "\"admin\", \"until\": \"2031-02-03T04:05:06Z\"}]}",
         "lift 2 has the affiliation \"admin\"; only \"none\" and \"member\" are given back"},
        {"{\"lifts\": [{\"room\": \"r@m\", \"jid\": \"ola@b\", \"affiliation\": \"member\", "
         "\"until\": \"2031-02-03T04:05:06\"}]}",
         "lift 1 has \"until\" \"2031-02-03T04:05:06\", which is no UTC time like "
         "2024-05-01T12:00:00Z"},
        {"{\"lifts\": [{\"room\": \"r@m\", \"jid\": \"ola@b\", \"affiliation\": \"member\", "
         "\"until\": \"tomorrow\"}]}",
         "lift 1 has \"until\" \"tomorrow\", which is no UTC time like 2024-05-01T12:00:00Z"},
    };
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("state.json"));
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.content.constData());
        writeState(path, testCase.content);
        // A new object for each case, destroyed at the end of the pass, so its lock is released
        // before the next one loads the same path.
        LiftState state(path);
        QString error;
        EXPECT_FALSE(state.load(&error));
        EXPECT_EQ(error, path +
                             QStringLiteral(": not a state file of pending ban lifts (it is left "
                                            "as it is): ") +
                             QLatin1String(testCase.problem));
        // Some cases have good lifts ahead of the bad one. Those must not remain in memory either:
        // a load succeeds as a whole or yields nothing.
        EXPECT_TRUE(state.lifts().isEmpty());
        // Not a byte may change, so that whoever maintains the file can still correct it by hand.
        EXPECT_EQ(contentOf(path), testCase.content);
    }
}

TEST(LiftStateFile, OnlyARegularFileIsReadAndNothingIsCreatedThroughALink)
{
    QTemporaryDir folder;
    const QString elsewhere = folder.filePath(QStringLiteral("elsewhere.json"));
    const QByteArray good = writeState(elsewhere, "{\"lifts\": [" + QByteArray(goodLift) + "]}");
    const QString path = folder.filePath(QStringLiteral("state.json"));
    // Each case puts something other than a regular file at the state path. The first link leads
    // to a file that would load without complaint, so it is the link itself that is refused. The
    // dangling one must not be taken for a missing file, which would count as an empty state.
    const struct {
        const char *name;
        std::function<bool()> make;
        const char *kind;
    } cases[] = {
        {"a link to a state file", [&] { return QFile::link(elsewhere, path); }, "a symbolic link"},
        {"a dangling link",
         [&] { return QFile::link(folder.filePath(QStringLiteral("nowhere.json")), path); },
         "a symbolic link"},
        {"a FIFO", [&] { return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0; },
         "a FIFO"},
        {"a folder", [&] { return QDir(folder.path()).mkdir(QStringLiteral("state.json")); },
         "a folder"},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // Clears what the previous case left. QFile::remove takes away a link, not its target, and
        // also a FIFO, but no folder; rmdir on the next line handles that one. Whichever does not
        // apply fails without effect.
        QFile::remove(path);
        QDir(folder.path()).rmdir(QStringLiteral("state.json"));
        ASSERT_TRUE(testCase.make());
        LiftState state(path);
        QString error;
        // Loading must also return at once for the FIFO, where opening it for reading in the
        // ordinary way would block until a writer came.
        EXPECT_FALSE(state.load(&error));
        EXPECT_EQ(error, path + QStringLiteral(": is ") + QLatin1String(testCase.kind) +
                             QStringLiteral(", not a regular file; it is left as it is"));
        // Had the dangling link been followed for writing, its target would exist now.
        EXPECT_FALSE(QFile::exists(folder.filePath(QStringLiteral("nowhere.json"))));
        EXPECT_EQ(contentOf(elsewhere), good);
    }
}

TEST(LiftStateFile, ASavedFileIsReadableByItsOwnerAlone)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("state.json"));
    // With no umask in the way, the mode found below is the one asked for by the code that creates
    // the file. Under a common umask such as 022, or a stricter one, a careless mode could look
    // right by chance.
    const mode_t umaskBefore = ::umask(0);
    LiftState state(path);
    QString error;
    // The outcome is kept and asserted later, because an assertion failing here would leave the
    // test before the umask is put back, and the umask belongs to the whole process.
    const bool saved = state.load(&error) && state.save(&error);
    ::umask(umaskBefore);
    ASSERT_TRUE(saved) << error.toStdString();
    struct stat status;
    // lstat does not follow links, so a symbolic link at this path would fail the check for a
    // regular file.
    ASSERT_EQ(::lstat(QFile::encodeName(path).constData(), &status), 0);
    EXPECT_TRUE(S_ISREG(status.st_mode));
    EXPECT_EQ(status.st_mode & 0777, 0600u);
}

TEST(LiftStateFile, AFailedSaveLeavesTheOldFileAsItWas)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("state.json"));
    LiftState state(path);
    QString error;
    ASSERT_TRUE(state.load(&error)) << error.toStdString();
    const QDateTime until = QDateTime::currentDateTimeUtc().addSecs(60);
    state.add({QStringLiteral("r@m"), QStringLiteral("ola@b"), QStringLiteral("none"), until});
    ASSERT_TRUE(state.save(&error)) << error.toStdString();
    // The content with one lift is both the reference for the comparison and the measure for the
    // size limit below.
    const QByteArray before = contentOf(path);

    // With a second lift the new content is longer than the old, so a limit of the old size is
    // reached before all of it is written.
    state.add({QStringLiteral("r@m"), QStringLiteral("eve@b"), QStringLiteral("none"), until});
    bool saved = true;
    {
        // Room for part of the new file only.
        FileSizeLimit fullDisk(static_cast<rlim_t>(before.size()));
        // The result is stored and checked after the block, when the limit is no longer in force
        // and a failure report can be written without running into it.
        saved = state.save(&error);
    }
    EXPECT_FALSE(saved);
    // The message carries the system's own text for EFBIG, the error of a write beyond the size
    // limit.
    EXPECT_EQ(error, path + QStringLiteral(": cannot write it: ") +
                         QString::fromLocal8Bit(std::strerror(EFBIG)) +
                         QStringLiteral(" (the file is left as it was)"));
    EXPECT_EQ(contentOf(path), before);
    // Hidden files are listed too, as a temporary file might be one. The lock file is expected
    // because the state object is still alive and holds it.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
              (QStringList{QStringLiteral("state.json"), QStringLiteral("state.json.lock")}))
        << "no half-written file is left behind";
}

TEST(LiftStateFile, OneHolderAtATime)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("state.json"));
    QString error;
    // Held by a pointer so that the test can end the first holder's life at a chosen moment while
    // the second goes on.
    auto first = std::make_unique<LiftState>(path);
    ASSERT_TRUE(first->load(&error)) << error.toStdString();
    LiftState second(path);
    // It is load that takes the lock and reports the conflict; creating the second object beside
    // the first is no error.
    EXPECT_FALSE(second.load(&error));
    EXPECT_EQ(error, path + QStringLiteral(": another bot is using this state file (it holds ") +
                         path +
                         QStringLiteral(".lock); stop that bot or give this one its own "
                                        "--state FILE"));
    // Destroying the holder is what releases the lock. The second object can then try again, as a
    // failed load does not spoil it.
    first.reset();
    EXPECT_TRUE(second.load(&error)) << error.toStdString();
}

namespace {

// Prints one fixed series of events in the given format and returns the lines, so that both
// formats are compared over the same input.
QStringList printedLines(CallOutput::Format format)
{
    // The console is declared first and so is destroyed last, after the two outputs that were
    // given it.
    CapturedConsole printed;
    CallOutput calls(format, printed.console());
    LiveOutput output(calls, printed.console(), QStringLiteral("guard"));
    output.connection(QStringLiteral("connected"));
    output.connection(QStringLiteral("joined"), QStringLiteral("r@m"));
    output.lifted(QStringLiteral("r@m"), QStringLiteral("ola@b"));
    // The last argument is the action that was refused. The text line says "the kick of ola",
    // while the JSON line carries just the nick and the condition.
    output.refused(QStringLiteral("r@m"), QStringLiteral("ola"), QStringLiteral("forbidden"),
                   QStringLiteral("kick"));
    output.connection(QStringLiteral("lost"));
    const QStringList lines = printed.takeLines();
    // The expected lines have the word TIME where the clock reading stands. Its presence shows
    // that a line was stamped at all.
    for (const QString &line : lines)
        EXPECT_TRUE(line.contains(QLatin1String("TIME"))) << line.toStdString();
    return lines;
}

} // namespace

TEST(LiveOutputKinds, ConnectionLiftsAndRefusalsInBothFormats)
{
    // The account name "guard" appears as "xmpp/guard" in the text lines and not at all in the
    // JSON ones, whose readers must tell bots apart by other means.
    EXPECT_EQ(printedLines(CallOutput::Format::Text),
              (QStringList{
                  QStringLiteral("TIME: xmpp/guard connected to the server"),
                  QStringLiteral("TIME: xmpp/guard joined r@m"),
                  QStringLiteral("TIME: xmpp/guard lifts the ban of ola@b in r@m"),
                  QStringLiteral("TIME: xmpp/guard: the server refused the kick of ola in r@m: "
                                 "forbidden"),
                  QStringLiteral("TIME: xmpp/guard lost the connection to the server"),
              }));
    EXPECT_EQ(
        printedLines(CallOutput::Format::Jsonl),
        (QStringList{
            QStringLiteral("{\"time\":\"TIME\",\"action\":\"connection\",\"state\":\"connected\"}"),
            QStringLiteral("{\"time\":\"TIME\",\"action\":\"connection\",\"state\":"
                           "\"joined\",\"room\":\"r@m\"}"),
            QStringLiteral("{\"time\":\"TIME\",\"action\":\"lifted\",\"room\":\"r@m\","
                           "\"jid\":\"ola@b\"}"),
            QStringLiteral("{\"time\":\"TIME\",\"action\":\"refused\",\"room\":\"r@m\","
                           "\"nick\":\"ola\",\"condition\":\"forbidden\"}"),
            QStringLiteral("{\"time\":\"TIME\",\"action\":\"connection\",\"state\":\"lost\"}"),
        }));
}

TEST(LiveOutputKinds, RoomStatesInBothFormats)
{
    // Four calls give four lines of text but five of JSON, because a join is printed twice there:
    // first as a connection action, then as a room action. A reader that counts joins should
    // settle on one of the two.
    const auto printed = [](CallOutput::Format format) {
        CapturedConsole console;
        CallOutput calls(format, console.console());
        LiveOutput output(calls, console.console(), QStringLiteral("guard"));
        output.room(QStringLiteral("refused"), QStringLiteral("r@m"), QStringLiteral("conflict"));
        // The delay is given in milliseconds and shown in seconds, 1500 as "1.5 s". Delay and new
        // nick are for human readers: the JSON line has the state and the condition without them.
        output.rejoining(QStringLiteral("r@m"), QStringLiteral("conflict"), 1500,
                         QStringLiteral("guard_2"));
        output.room(QStringLiteral("joined"), QStringLiteral("r@m"));
        output.room(QStringLiteral("left"), QStringLiteral("r@m"), QStringLiteral("kicked"));
        return console.takeLines();
    };
    EXPECT_EQ(printed(CallOutput::Format::Text),
              (QStringList{
                  QStringLiteral("TIME: xmpp/guard cannot join r@m: conflict"),
                  QStringLiteral("TIME: xmpp/guard joins r@m again in 1.5 s as guard_2 (conflict)"),
                  QStringLiteral("TIME: xmpp/guard joined r@m"),
                  QStringLiteral("TIME: xmpp/guard left r@m: kicked"),
              }));
    // A join is still the connection's "joined" as well, for whoever waits for that.
    EXPECT_EQ(printed(CallOutput::Format::Jsonl),
              (QStringList{
                  QStringLiteral("{\"time\":\"TIME\",\"action\":\"room\",\"room\":\"r@m\","
                                 "\"state\":\"refused\",\"condition\":\"conflict\"}"),
                  QStringLiteral("{\"time\":\"TIME\",\"action\":\"room\",\"room\":\"r@m\","
                                 "\"state\":\"rejoining\",\"condition\":\"conflict\"}"),
                  QStringLiteral("{\"time\":\"TIME\",\"action\":\"connection\",\"state\":"
                                 "\"joined\",\"room\":\"r@m\"}"),
                  QStringLiteral("{\"time\":\"TIME\",\"action\":\"room\",\"room\":\"r@m\","
                                 "\"state\":\"joined\"}"),
                  QStringLiteral("{\"time\":\"TIME\",\"action\":\"room\",\"room\":\"r@m\","
                                 "\"state\":\"left\",\"condition\":\"kicked\"}"),
              }));
}
