// Every example in examples/ (NAME.jsonl, with NAME.settings.json when there is one)
// replays to exactly the output checked in beside it, examples/expected/NAME.txt.

#include "tests/host/cli/host_process.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

class ExamplesTest : public HostTest {};

// A file that cannot be opened reads as empty, so an unreadable expected file is compared as empty
// text.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST_F(ExamplesTest, EveryExampleReplaysToItsExpectedOutput)
{
    const QDir examples(exampleFile(""));
    const QStringList transcripts = examples.entryList({"*.jsonl"}, QDir::Files, QDir::Name);
    // Without this, a missing or empty folder would pass, because the loop would check nothing.
    ASSERT_FALSE(transcripts.isEmpty()) << examples.path().toStdString();
    for (const QString &transcript : transcripts) {
        const QString name = QFileInfo(transcript).completeBaseName();
        const QString expected = exampleFile("expected/" + name + ".txt");
        ASSERT_TRUE(QFile::exists(expected)) << expected.toStdString();
        QStringList arguments{"run"};
        if (QFile::exists(exampleFile(name + ".settings.json")))
            arguments << "--settings" << exampleFile(name + ".settings.json");
        // The transcript goes last, after any settings: basics gives run --settings
        // basics.settings.json basics.jsonl, each file with its full path.
        const HostRun run = host(arguments << exampleFile(transcript));
        EXPECT_EQ(run.exitCode, 0) << name.toStdString() << "\n" << run.err.toStdString();
        EXPECT_EQ(QString::fromUtf8(run.out), QString::fromUtf8(readAll(expected)))
            << name.toStdString();
        // Only the start is compared, since the counts after it differ between examples. A warning
        // printed ahead of it would still fail here.
        EXPECT_TRUE(run.errText().startsWith("vesk-host: events replayed: "))
            << name.toStdString() << "\n"
            << run.err.toStdString();
    }
}

} // namespace
