// Taking what the plug-in's log gained since the last look: nothing before the plug-in
// starts, only the new bytes afterwards, and the whole file again after a restart that
// emptied it; a log rotated under a running plug-in read on where the plug-in writes.

#include "tests/support/qt_printers.h"

#include "host/explain/log_tail.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>

namespace {

class LogTailTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    // Writes the way the plug-in does: opened for writing at the file's end, emptied at
    // start-up.
    void startLog()
    {
        m_log.close();
        m_log.setFileName(path());
        ASSERT_TRUE(m_log.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Truncate));
    }
    // As the plug-in follows a rename: the file now at the log's name, not emptied.
    void reopenLog()
    {
        m_log.close();
        m_log.setFileName(path());
        ASSERT_TRUE(m_log.open(QIODevice::WriteOnly | QIODevice::Append));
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

// logrotate's two ways, each with the plug-in's writes before and after: every byte the
// plug-in writes after the rotation is taken once, and a rotation is no problem.
TEST_F(LogTailTest, RotatedLogIsReadOnWhereThePluginWrites)
{
    const QString rotated = m_dir.filePath("krx_log.txt.1");
    const auto renameAway = [this, rotated] { return QFile::rename(path(), rotated); };
    const auto emptyInPlace = [this] { return QFile(path()).resize(0); };
    const auto makeNew = [this] {
        QFile made(path());
        return made.open(QIODevice::WriteOnly);
    };
    const struct {
        const char *name;
        std::function<void()> between; // before the event begins
        std::function<void()> event;   // what it writes, as the plug-in would
        QByteArray taken;
        bool emptiedDuringEvent;
    } cases[] = {
        {"emptied in place before the event, which writes more than stood there",
         [&] { ASSERT_TRUE(emptyInPlace()); }, [&] { writeLog("a line longer than the first \n"); },
         "a line longer than the first \n", false},
        {"emptied in place after the event wrote (its lines went to the copy)", [] {},
         [&] {
             writeLog("two \n");
             ASSERT_TRUE(emptyInPlace());
         },
         "", true},
        {"renamed, the plug-in followed to the new file",
         [&] { ASSERT_TRUE(renameAway() && makeNew()); },
         [&] {
             reopenLog();
             writeLog("two \n");
         },
         "two \n", false},
        {"renamed, the plug-in still in the renamed file",
         [&] { ASSERT_TRUE(renameAway() && makeNew()); }, [&] { writeLog("two \n"); }, "two \n",
         false},
        {"renamed, nothing in its place", [&] { ASSERT_TRUE(renameAway()); },
         [&] { writeLog("two \n"); }, "two \n", false},
        {"renamed, a FIFO in its place",
         [&] {
             ASSERT_TRUE(renameAway());
             ASSERT_EQ(::mkfifo(QFile::encodeName(path()).constData(), 0600), 0);
         },
         [&] { writeLog("two \n"); }, "two \n", false},
    };
    for (const auto &rotation : cases) {
        QFile::remove(path());
        QFile::remove(rotated);
        LogTail tail(path(), LogTail::Rotation::Followed);
        tail.restart();
        startLog();
        writeLog("one \n");
        ASSERT_EQ(tail.takeNew(), "one \n") << rotation.name;
        rotation.between();
        tail.beforeEvent();
        rotation.event();
        EXPECT_EQ(tail.takeNew(), rotation.taken) << rotation.name;
        EXPECT_EQ(tail.emptiedDuringEvent(), rotation.emptiedDuringEvent) << rotation.name;
        EXPECT_EQ(tail.takeNew(), QByteArray()) << rotation.name << ": taken twice";
        EXPECT_EQ(tail.problem(), QString()) << rotation.name;
    }
}

// The plug-in follows a rename at its next write or a moment later: the host reads the
// renamed file as long as the new one has gained nothing, and then the new one alone.
TEST_F(LogTailTest, RenamedFileIsReadUntilTheNewOneGains)
{
    LogTail tail(path(), LogTail::Rotation::Followed);
    tail.restart();
    startLog();
    writeLog("one \n");
    ASSERT_EQ(tail.takeNew(), "one \n");
    ASSERT_TRUE(QFile::rename(path(), m_dir.filePath("krx_log.txt.1")));
    {
        QFile made(path());
        ASSERT_TRUE(made.open(QIODevice::WriteOnly));
    }
    writeLog("still in the renamed file \n");
    EXPECT_EQ(tail.takeNew(), "still in the renamed file \n");
    reopenLog();
    writeLog("in the new file \n");
    EXPECT_EQ(tail.takeNew(), "in the new file \n");
    // A rename done since, made again, leaves the file it came from behind.
    ASSERT_TRUE(QFile::rename(path(), m_dir.filePath("krx_log.txt.2")));
    {
        QFile made(path());
        ASSERT_TRUE(made.open(QIODevice::WriteOnly));
    }
    reopenLog();
    writeLog("in the newest file \n");
    EXPECT_EQ(tail.takeNew(), "in the newest file \n");
    EXPECT_EQ(tail.problem(), QString());
}

// Where the log must stay the run's whole log, a rename is a problem, and the lines
// the plug-in writes into the new file are still taken.
TEST_F(LogTailTest, ReplacedFileIsAProblemWhereRotationIsNotExpected)
{
    LogTail tail(path());
    tail.restart();
    startLog();
    writeLog("one \n");
    ASSERT_EQ(tail.takeNew(), "one \n");
    ASSERT_TRUE(QFile::rename(path(), m_dir.filePath("krx_log.txt.1")));
    startLog();
    writeLog("two \n");
    EXPECT_EQ(tail.takeNew(), "two \n");
    EXPECT_EQ(tail.problem(), "was replaced by another file while the plug-in was running");
}

// A plug-in that goes on writing into its removed log keeps the open file gaining; the
// name is still looked at, and the missing log is noticed.
TEST_F(LogTailTest, LogRemovedUnderAWritingPluginIsAProblem)
{
    LogTail tail(path());
    tail.restart();
    startLog();
    writeLog("one \n");
    ASSERT_EQ(tail.takeNew(), "one \n");
    ASSERT_TRUE(QFile::remove(path()));
    QElapsedTimer waited;
    waited.start();
    while (tail.problem().isEmpty() && waited.elapsed() < 5000) {
        writeLog("more \n");
        tail.takeNew();
    }
    EXPECT_EQ(tail.problem(), "is missing although the plug-in started");
}

TEST_F(LogTailTest, NoProblemBeforeThePluginStarts)
{
    LogTail tail(path());
    tail.check();
    EXPECT_EQ(tail.takeNew(), QByteArray());
    EXPECT_EQ(tail.problem(), QString());
}

} // namespace
