// The diagnostic log file: what start-up opens, and what it leaves alone.

#include "tests/support/plugin_fixture.h"

#include "plugin/kestrix_plugin.h"
#include "services/diagnostic_log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <chrono>
#include <fcntl.h>
#include <functional>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

namespace {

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

} // namespace
