// Taking what the plug-in's log gained since the last look: nothing before the plug-in
// starts, only the new bytes afterwards, and the whole file again after a restart that
// emptied it.

#include "tests/support/qt_printers.h"

#include "host/explain/log_tail.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class LogTailTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    // Writes the way the plug-in does: opened for writing, emptied at start-up.
    void startLog()
    {
        m_log.close();
        m_log.setFileName(path());
        ASSERT_TRUE(m_log.open(QIODevice::WriteOnly | QIODevice::Truncate));
    }
    void writeLog(const QByteArray &bytes)
    {
        m_log.write(bytes);
        m_log.flush();
    }
    QString path() const { return m_dir.filePath("krx_log.txt"); }

    QTemporaryDir m_dir;
    QFile m_log;
};

TEST_F(LogTailTest, TakesOnlyWhatWasWrittenSinceTheLastLook)
{
    LogTail tail(path());
    tail.restart();
    EXPECT_EQ(tail.takeNew(), QByteArray()) << "no file yet";
    startLog();
    writeLog("one \n");
    EXPECT_EQ(tail.takeNew(), "one \n");
    EXPECT_EQ(tail.takeNew(), QByteArray());
    writeLog("two \n<p/>");
    writeLog("three \n");
    EXPECT_EQ(tail.takeNew(), "two \n<p/>three \n");
}

TEST_F(LogTailTest, LogOfAnEarlierRunIsNotTakenAndARestartReadsFromTheStart)
{
    startLog();
    writeLog("an earlier run, long ago \n");
    LogTail tail(path());
    EXPECT_EQ(tail.takeNew(), QByteArray()) << "before the plug-in starts";

    tail.restart();
    startLog();
    writeLog("first \n");
    EXPECT_EQ(tail.takeNew(), "first \n");

    // A second start-up empties the log and writes more than there was before.
    tail.restart();
    startLog();
    writeLog("first again \n");
    EXPECT_EQ(tail.takeNew(), "first again \n");
}

TEST_F(LogTailTest, EmptiedWithoutARestartIsReadFromItsStart)
{
    LogTail tail(path());
    tail.restart();
    startLog();
    writeLog("a long first line \n");
    EXPECT_EQ(tail.takeNew(), "a long first line \n");
    EXPECT_EQ(tail.problem(), QString());
    startLog();
    writeLog("short \n");
    EXPECT_EQ(tail.takeNew(), "short \n");
    // What stood before is lost to the host: the log read is no longer the run's whole.
    EXPECT_EQ(tail.problem(), "was emptied while the plug-in was running");
}

TEST_F(LogTailTest, AStartUpThatLeftNothingInTheFileIsAProblemAndSoIsNoFile)
{
    LogTail emptied(path());
    emptied.restart();
    startLog(); // emptied, then nothing written: a full disk
    EXPECT_EQ(emptied.takeNew(), QByteArray());
    EXPECT_TRUE(emptied.problem().startsWith("was not written when the plug-in started"));

    ASSERT_TRUE(QFile::remove(path()));
    ASSERT_TRUE(QDir(m_dir.path()).mkdir("krx_log.txt"));
    LogTail folder(path());
    folder.restart();
    EXPECT_EQ(folder.takeNew(), QByteArray());
    EXPECT_EQ(folder.problem(), "is a folder, which the plug-in does not write into");
}

TEST_F(LogTailTest, NoProblemBeforeThePluginStarts)
{
    LogTail tail(path());
    tail.check();
    EXPECT_EQ(tail.takeNew(), QByteArray());
    EXPECT_EQ(tail.problem(), QString());
}

} // namespace
