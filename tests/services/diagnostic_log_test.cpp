// The diagnostic log file: what start-up opens, and what it leaves alone.

#include "tests/support/plugin_fixture.h"

#include "plugin/kestrix_plugin.h"
#include "services/diagnostic_log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <functional>
#include <future>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace {

using Lines = QStringList;

std::atomic<long> writeCallCount{0};

// The write calls Qt has made so far, zero-length ones included.
long writeCalls() { return writeCallCount.load(); }

QByteArray fileOnDisk(const QString &name = "krx_log.txt")
{
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString &name, const QByteArray &bytes)
{
    QFile file(name);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Lets the log's next write look at its name again.
void waitOutTheLookInterval()
{
    std::this_thread::sleep_for(logRenameLookInterval + std::chrono::microseconds(100));
}

class DiagnosticLogTest : public PluginFixture {
protected:
    // Starts the plug-in on a worker thread, so that a start-up that blocks in the open
    // of the log fails the test instead of hanging it; `release` then unblocks it.
    bool startWithin(std::chrono::seconds limit, const std::function<void()> &release)
    {
        std::future<bool> started = std::async(std::launch::async, [this] { return start(); });
        if (started.wait_for(limit) == std::future_status::ready)
            return started.get();
        release();
        started.wait();
        ADD_FAILURE() << "start-up blocked on the log";
        return false;
    }

    // Start-up as if the log had opened, with nothing of the run written anywhere.
    void expectStartUpWithoutALog()
    {
        EXPECT_FALSE(logFile.isOpen());
        QStringList connected;
        for (const VeskConnection &connection : VeskHost::connections())
            connected << connection.sourceId + ' ' + connection.signal;
        EXPECT_EQ(connected,
                  (QStringList{"sim conference_message_received", "sim conference_buddy_joined",
                               "sim conference_buddy_changed", "__VeskPluginCore protocol_loaded",
                               "__VeskPluginCore app_quitting"}));
        say("lobby", "ola", "bot.info");
        EXPECT_EQ(sentMessages().size(), 1);
    }
};

TEST_F(DiagnosticLogTest, RegularFileIsEmptiedAndWritten)
{
    {
        QFile old("krx_log.txt");
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("the last run, much longer than the start-up lines of this one\n"
                  "and a second line of it, which must go as well\n");
    }
    EXPECT_TRUE(start());
    EXPECT_TRUE(logFile.isOpen());
    EXPECT_EQ(logLines(), HostPlay::startupLogLines());
}

// A host may start the plug-in with standard input closed: the log's file then gets
// descriptor 0, which is a descriptor like any other.
TEST_F(DiagnosticLogTest, LogOpensOnDescriptorZero)
{
    const int savedInput = ::dup(STDIN_FILENO);
    ASSERT_GE(savedInput, 0);
    ASSERT_EQ(::close(STDIN_FILENO), 0);
    const bool started = start();
    const bool open = logFile.isOpen();
    const int logDescriptor = logFile.handle();
    closeLog();
    ASSERT_EQ(::dup2(savedInput, STDIN_FILENO), STDIN_FILENO);
    ::close(savedInput);
    EXPECT_TRUE(started);
    EXPECT_TRUE(open);
    EXPECT_EQ(logDescriptor, 0) << "the log did not take the lowest free descriptor";
    EXPECT_EQ(logLines(), HostPlay::startupLogLines());
}

TEST_F(DiagnosticLogTest, SymlinkIsNotFollowed)
{
    const QByteArray kept = "the target's own bytes\n";
    {
        QFile target("target.txt");
        ASSERT_TRUE(target.open(QIODevice::WriteOnly));
        target.write(kept);
    }
    ASSERT_EQ(::symlink("target.txt", "krx_log.txt"), 0);
    EXPECT_TRUE(start());
    expectStartUpWithoutALog();
    kestrixPlugin.unloadPlugin();

    QFile target("target.txt");
    ASSERT_TRUE(target.open(QIODevice::ReadOnly));
    EXPECT_EQ(target.readAll(), kept);
    EXPECT_TRUE(QFileInfo("krx_log.txt").isSymLink());
}

TEST_F(DiagnosticLogTest, DanglingSymlinkCreatesNoTarget)
{
    ASSERT_EQ(::symlink("elsewhere.txt", "krx_log.txt"), 0);
    EXPECT_TRUE(start());
    expectStartUpWithoutALog();
    EXPECT_FALSE(QFileInfo::exists("elsewhere.txt"));
}

TEST_F(DiagnosticLogTest, FifoWithoutAReaderDoesNotBlockStartUp)
{
    ASSERT_EQ(::mkfifo("krx_log.txt", 0600), 0);
    const bool started = startWithin(std::chrono::seconds(10), [] {
        // A reader lets a blocked open of the write end return.
        const int reader = ::open("krx_log.txt", O_RDONLY | O_NONBLOCK);
        if (reader >= 0)
            ::close(reader);
    });
    EXPECT_TRUE(started);
    expectStartUpWithoutALog();
}

TEST_F(DiagnosticLogTest, FifoWithAReaderGetsNothing)
{
    ASSERT_EQ(::mkfifo("krx_log.txt", 0600), 0);
    const int reader = ::open("krx_log.txt", O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    EXPECT_TRUE(start());
    expectStartUpWithoutALog();
    char byte;
    EXPECT_LE(::read(reader, &byte, 1), 0);
    ::close(reader);
}

TEST_F(DiagnosticLogTest, FolderInItsPlaceLeavesStartUpUnchanged)
{
    ASSERT_TRUE(QDir().mkdir("krx_log.txt"));
    EXPECT_TRUE(start());
    expectStartUpWithoutALog();
    EXPECT_TRUE(QDir("krx_log.txt").isEmpty());
}

TEST_F(DiagnosticLogTest, EachCallFromTheHostReachesTheFileInOneWriteAsItReturns)
{
    {
        // Qt's writes are counted: one unbuffered write, one call.
        QFile probe("probe.txt");
        ASSERT_TRUE(probe.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        const long before = writeCalls();
        probe.write("x");
        ASSERT_EQ(writeCalls() - before, 1) << "this program's write() is not the one Qt calls";
    }
    setText("rooms", "lobby");
    const Lines messageHead = HostPlay::messageHeadLogLines();
    const Lines lookupFound = {"checkign admin db \n", "found admin in db \n"};
    const struct {
        const char *name;
        std::function<void()> call;
        Lines lines;
        bool emptiesTheLog;
    } steps[] = {
        {"start-up", [this] { start(); }, HostPlay::startupLogLines(), true},
        {"message in an unguarded room", [this] { say("hall", "ola", "hello"); },
         messageHead + Lines{"room is not in guarded rooms list \n"}, false},
        {"member joined",
         [this] { join("lobby", "boss", 2); },
         {"Bud_joined() \n", "acc,room, nick, usr_status, bid ... \n", "added admin to db \n"},
         false},
        {"message from an admin", [this] { say("lobby", "boss", "hello"); },
         messageHead +
             Lines{"room is in guarded rooms list \n", "Room is in list of guarded rooms \n",
                   "CheckIsAdmin() \n"} +
             lookupFound + Lines{"admin detected \n"},
         false},
        {"member changed", [this] { changeStatus("lobby", "boss", 0); },
         Lines{"Bud_chngd() \n", "acc,room,bid, usr_status ... \n"} + lookupFound + lookupFound +
             Lines{"user found in admin db... \n",
                   "but does not have priviledges now - removing him form db \n"} +
             lookupFound,
         false},
        {"protocol loaded",
         [this] {
             fireCore("protocol_loaded", {VeskArg(), VeskArg(static_cast<VeskPlugin *>(&sim()))});
         },
         {"Protocol Loaded Signal beeing processed ... \n",
          "Protocol Loaded Signal handler exit \n"},
         false},
        {"quit",
         [this] { fireCore("app_quitting"); },
         {"Vesk Quiting - Kestrix Plugin 0.0.11 logging stopped. \n"},
         false},
        // With the log closed a call logs nothing, and writes nothing.
        {"message after quit", [this] { say("hall", "ola", "hello"); }, {}, false},
        {"unload after quit", [] { kestrixPlugin.unloadPlugin(); }, {}, false},
        {"second start-up", [this] { start(); }, HostPlay::startupLogLines(), true},
        {"unload",
         [] { kestrixPlugin.unloadPlugin(); },
         {"Kestrix Plugin 0.0.13 unloading - Logging Stopped. \n"},
         false},
    };
    for (const auto &step : steps) {
        const QByteArray before = step.emptiesTheLog ? QByteArray() : fileOnDisk();
        const long writesBefore = writeCalls();
        step.call();
        const long writes = writeCalls() - writesBefore;
        const QByteArray after = fileOnDisk();
        ASSERT_TRUE(after.startsWith(before)) << step.name;
        EXPECT_EQ(splitLogLines(after.mid(before.size())), step.lines) << step.name;
        EXPECT_EQ(writes, step.lines.isEmpty() ? 0 : 1) << step.name;
    }
}

TEST_F(DiagnosticLogTest, BatchOfAnySizeIsWrittenWholeInOneWrite)
{
    openLog();
    ASSERT_TRUE(logFile.isOpen());
    QByteArray expected;
    for (const int lineCount : {1, 3000, 2}) {
        const long before = writeCalls();
        {
            LogBatch batch;
            for (int i = 0; i < lineCount; ++i) {
                const QByteArray line =
                    "line " + QByteArray::number(i) + ' ' + QByteArray(i % 97, 'x') + " \n";
                writeLog(line);
                expected += line;
            }
            // A nested batch waits for the outer one, which goes on after it.
            {
                LogBatch inner;
                writeLog("inner \n");
                expected += "inner \n";
            }
            writeLog("after the inner batch \n");
            expected += "after the inner batch \n";
        }
        EXPECT_EQ(writeCalls() - before, 1) << lineCount << " lines";
        EXPECT_EQ(fileOnDisk(), expected) << lineCount << " lines";
    }
    // Outside a batch a line goes at once; with the log closed it goes nowhere.
    const long before = writeCalls();
    writeLog("alone \n");
    EXPECT_EQ(writeCalls() - before, 1);
    EXPECT_EQ(fileOnDisk(), expected + "alone \n");
    closeLog();
    {
        LogBatch batch;
        writeLog("dropped \n");
    }
    writeLog("dropped \n");
    EXPECT_EQ(writeCalls() - before, 1);
    EXPECT_EQ(fileOnDisk(), expected + "alone \n");
}

// logrotate's two ways, and what may stand in the name's place after a rename: every
// write lands whole where the case says, the rotated part keeps what came before.
TEST_F(DiagnosticLogTest, RotatedLogGoesOnWithNothingLostAndNoHole)
{
    const QByteArray target = "the target's own bytes\n";
    const struct {
        const char *name;
        std::function<bool()> rotate;
        // Where the message after the rotation is logged, and what stood there before.
        const char *writtenTo;
        QByteArray before;
    } cases[] = {
        {"emptied in place (copytruncate)",
         [] {
             return QFile::copy("krx_log.txt", "krx_log.txt.1") && QFile("krx_log.txt").resize(0);
         },
         "krx_log.txt", ""},
        {"renamed, an empty file made in its place (create)",
         [] {
             return QFile::rename("krx_log.txt", "krx_log.txt.1") && writeFile("krx_log.txt", "");
         },
         "krx_log.txt", ""},
        {"renamed, a file with lines of its own in its place",
         [] {
             return QFile::rename("krx_log.txt", "krx_log.txt.1") &&
                    writeFile("krx_log.txt", "kept \n");
         },
         "krx_log.txt", "kept \n"},
        {"renamed, nothing in its place",
         [] { return QFile::rename("krx_log.txt", "krx_log.txt.1"); }, "krx_log.txt.1", ""},
        {"renamed, a symlink in its place",
         [&target] {
             return QFile::rename("krx_log.txt", "krx_log.txt.1") &&
                    writeFile("target.txt", target) && ::symlink("target.txt", "krx_log.txt") == 0;
         },
         "krx_log.txt.1", ""},
        {"renamed, a FIFO in its place",
         [] {
             return QFile::rename("krx_log.txt", "krx_log.txt.1") &&
                    ::mkfifo("krx_log.txt", 0600) == 0;
         },
         "krx_log.txt.1", ""},
    };
    setText("rooms", "lobby");
    for (const auto &rotation : cases) {
        for (const char *name : {"krx_log.txt", "krx_log.txt.1", "target.txt"})
            ::unlink(name);
        ASSERT_TRUE(start()) << rotation.name;
        say("hall", "ola", "before");
        const QByteArray beforeRotation = fileOnDisk();
        ASSERT_TRUE(rotation.rotate()) << rotation.name;
        waitOutTheLookInterval();
        say("hall", "ola", "after");
        kestrixPlugin.unloadPlugin();

        const QByteArray written = fileOnDisk(rotation.writtenTo);
        const QByteArray rotated = fileOnDisk("krx_log.txt.1");
        const QByteArray message =
            (HostPlay::messageHeadLogLines() + Lines{"room is not in guarded rooms list \n"})
                .join("")
                .toLatin1();
        const QByteArray unload = "Kestrix Plugin 0.0.13 unloading - Logging Stopped. \n";
        EXPECT_EQ(beforeRotation, HostPlay::startupLogLines().join("").toLatin1() + message)
            << rotation.name;
        EXPECT_FALSE(written.contains('\0')) << rotation.name;
        if (rotation.writtenTo == QLatin1String("krx_log.txt")) {
            EXPECT_EQ(rotated, beforeRotation) << rotation.name;
            EXPECT_EQ(written, rotation.before + message + unload) << rotation.name;
        } else {
            EXPECT_EQ(rotated, beforeRotation + message + unload) << rotation.name;
        }
        if (QFileInfo::exists("target.txt")) {
            EXPECT_EQ(fileOnDisk("target.txt"), target) << rotation.name;
        }
    }
}

// The log stays in the folder it was opened in, wherever the host goes since.
TEST_F(DiagnosticLogTest, LogStaysInTheFolderItWasOpenedIn)
{
    setText("rooms", "lobby");
    ASSERT_TRUE(start());
    const QString opening = QDir::currentPath();
    ASSERT_TRUE(QDir().mkdir("elsewhere"));
    ASSERT_TRUE(writeFile("elsewhere/krx_log.txt", "another log \n"));
    ASSERT_TRUE(QDir::setCurrent("elsewhere"));
    waitOutTheLookInterval();
    say("hall", "ola", "hello");
    const QByteArray elsewhere = fileOnDisk();
    ASSERT_TRUE(QDir::setCurrent(opening));
    EXPECT_EQ(elsewhere, "another log \n");
    EXPECT_TRUE(fileOnDisk().endsWith("room is not in guarded rooms list \n"));
}

TEST_F(DiagnosticLogTest, TextIsLoggedInTheBytesOfItsLatin1Form)
{
    // Every unit of the basic plane, a surrogate pair among them, in a batch with room
    // for it, in one that must grow, outside a batch, and with the log closed.
    QString everyUnit;
    for (uint code = 0; code <= 0xffff; ++code)
        everyUnit += QChar(ushort(code));
    everyUnit += QString::fromUcs4(U"\U0001F600");
    const QString shortText = QString::fromUtf8("za\xc5\x82\xc3\xb3\xc5\xbc <b> \xc3\xa9");
    openLog();
    ASSERT_TRUE(logFile.isOpen());
    const QByteArray everyUnitBytes = everyUnit.toLatin1();
    QByteArray expected;
    {
        LogBatch batch;
        for (const QString &text : {shortText, everyUnit, QString(), shortText}) {
            writeLogLatin1(text);
            writeLog("|");
            expected += text.toLatin1() + '|';
        }
    }
    EXPECT_EQ(fileOnDisk(), expected);
    // The text logged is left as it was.
    EXPECT_EQ(everyUnit.toLatin1(), everyUnitBytes);
    writeLogLatin1(shortText);
    expected += shortText.toLatin1();
    EXPECT_EQ(fileOnDisk(), expected);
    closeLog();
    writeLogLatin1(shortText);
    {
        LogBatch batch;
        writeLogLatin1(shortText);
    }
    EXPECT_EQ(fileOnDisk(), expected);
}

} // namespace

// This test program's own write(), which Qt (and so the plug-in's log) reaches before
// the C library's: it counts the calls and makes each as the system call itself. The
// sanitizers' own writes are system calls of theirs and do not pass here.
extern "C" ssize_t write(int fd, const void *data, size_t size)
{
    writeCallCount.fetch_add(1);
    return ssize_t(::syscall(SYS_write, fd, data, size));
}
