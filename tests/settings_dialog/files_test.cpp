// Settings files: opened with vesk-host's own refusals, saved with only the settings
// that differ from their initial value, atomically, and accepted by vesk-host run.

#include "tests/settings_dialog/dialog_fixture.h"

#include "settings_dialog/field_editor.h"
#include "settings_dialog/settings_form.h"
#include "settings_dialog/settings_window.h"
#include "settings_dialog/word_preview.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>

#include <csignal>
#include <sys/resource.h>

namespace {

using FilesTest = DialogTest;

// The round trip starts from an example file, edits one field of each widget kind and reads the
// result in a second window. "ban_keywords" is not touched here, so its place in the expected file
// shows that values from the opened file are carried along.
TEST_F(FilesTest, EditsSavedAndOpenedAgainComeBackWhole)
{
    SettingsWindow window(plugin());
    QString error;
    ASSERT_TRUE(window.openFile(exampleFile(QStringLiteral("keywords.settings.json")), &error))
        << error.toStdString();
    input<QLineEdit>(window, "rooms")->setText(QStringLiteral("lobby, chess"));
    input<QCheckBox>(window, "ost_set")->setChecked(true);
    input<QSpinBox>(window, "tm_count")->setValue(30);
    // The combo box is set by index but saved as text: index 11 appears in the file as the string
    // "11", not as a number.
    input<QComboBox>(window, "ban_count2")->setCurrentIndex(11);
    input<QPlainTextEdit>(window, "list_keywords")->setPlainText(QStringLiteral("spam \"ą\\ "));
    // An emptied text is still written, as "". Leaving it out would bring the initial value back
    // on the next open, because a missing key stands for that value.
    input<QLineEdit>(window, "ban_keywords_comm")->setText(QString());

    const QString path = workPath(QStringLiteral("room.settings.json"));
    ASSERT_TRUE(window.saveFile(path, &error)) << error.toStdString();
    // Page order, the format of vesk-host settings --json, and nothing left at its
    // initial value.
    EXPECT_EQ(readFile(path), QByteArray(R"({
    "rooms": "lobby, chess",
    "tm_count": 30,
    "ban_count2": "11",
    "ost_set": true,
    "ban_keywords": true,
    "ban_keywords_comm": "",
    "list_keywords": "spam \"ą\\ "
}
)"));

    // A second window shares no form state with the first, so what it shows can come from the
    // saved file or the initial values, not from the edits above.
    SettingsWindow reopened(plugin());
    ASSERT_TRUE(reopened.openFile(path, &error)) << error.toStdString();
    const QList<VeskField> saved = window.form()->fields();
    const QList<VeskField> read = reopened.form()->fields();
    // The loop indexes both lists, so differing sizes must stop the test here.
    ASSERT_EQ(read.size(), saved.size());
    for (int index = 0; index < read.size(); ++index)
        EXPECT_TRUE(sameValue(read.at(index), saved.at(index))) << index;
    EXPECT_FALSE(reopened.hasUnsavedChanges());
}

TEST_F(FilesTest, SavesOnlyTheSettingsThatDifferFromTheirInitialValue)
{
    // A value given with its initial value, a value changed and changed back: neither
    // is written.
    const QString path =
        writeFile(QStringLiteral("given.json"), R"({"tm_count": 3, "ban_linki": true})");
    // Of the two keys in the file, "tm_count": 3 equals its initial value and is dropped by the
    // save, while "ban_linki": true differs and stays.
    SettingsWindow window(plugin());
    QString error;
    ASSERT_TRUE(window.openFile(path, &error)) << error.toStdString();
    QSpinBox *spin = input<QSpinBox>(window, "font_size_max");
    spin->setValue(14);
    // 12 is the initial value, so going to 14 and back leaves the key out: the save compares
    // values and does not record that a field was touched.
    spin->setValue(12);
    // Changed last, yet written before "ban_linki", because the keys follow the order of the page
    // and not the order of the edits.
    input<QCheckBox>(window, "ban_link_nick")->setChecked(true);
    ASSERT_TRUE(window.saveFile(path, &error)) << error.toStdString();
    EXPECT_EQ(readFile(path),
              QByteArray("{\n    \"ban_link_nick\": true,\n    \"ban_linki\": true\n}\n"));

    // A form that was never edited differs nowhere, so its file is an empty object.
    SettingsWindow fresh(plugin());
    const QString untouched = workPath(QStringLiteral("untouched.json"));
    ASSERT_TRUE(fresh.saveFile(untouched, &error)) << error.toStdString();
    EXPECT_EQ(readFile(untouched), QByteArray("{}\n"));
}

TEST_F(FilesTest, KeepsATextAsTheFileGaveItWhileItIsNotEdited)
{
    // Edit widgets keep their own line breaks and may turn a no-break space into a
    // blank; an unedited text must still be written back byte for byte.
    const QByteArray content = "{\"list_keywords\": \"spam\\r\\nreklama\\u00a0kasyno\\u2029\"}";
    const QString path = writeFile(QStringLiteral("breaks.json"), content);
    SettingsWindow window(plugin());
    QString error;
    ASSERT_TRUE(window.openFile(path, &error)) << error.toStdString();
    // If the widget's altered text were taken for an edit, the window would report changes right
    // after opening.
    EXPECT_FALSE(window.hasUnsavedChanges());
    // Another field is edited, so the save has something new to write while the text itself stays
    // untouched.
    input<QCheckBox>(window, "ban_keywords")->setChecked(true);
    ASSERT_TRUE(window.saveFile(path, &error)) << error.toStdString();

    SettingsWindow reopened(plugin());
    ASSERT_TRUE(reopened.openFile(path, &error)) << error.toStdString();
    // Field 14, counted from 0, is list_keywords by its place on the page. A field added before it
    // shifts this index.
    EXPECT_EQ(reopened.form()->fields().at(14).getText(),
              QString::fromUtf16(u"spam\r\nreklama\u00a0kasyno\u2029"));
}

// Far more than a line edit holds unless told otherwise (32,767 characters).
QString manyRooms(int count)
{
    // Gives "pokoj0,pokoj1,...". For 6000 names that is 30,000 characters of "pokoj", 22,890
    // digits and 5,999 commas, 58,889 in all; the refusal message in a later test quotes this
    // number.
    QStringList rooms;
    for (int n = 0; n < count; ++n)
        rooms << QStringLiteral("pokoj%1").arg(n);
    return rooms.join(QLatin1Char(','));
}

TEST_F(FilesTest, ALongOneLineTextIsOpenedAndSavedWhole)
{
    const QString rooms = manyRooms(6000);
    // Guards the test's premise: with a text within the default limit, a line edit whose limit was
    // not raised would pass unnoticed.
    ASSERT_GT(rooms.size(), 32767);
    const QString path =
        writeFile(QStringLiteral("rooms.json"), "{\"rooms\": \"" + rooms.toUtf8() + "\"}");
    SettingsWindow window(plugin());
    QString error;
    ASSERT_TRUE(window.openFile(path, &error)) << error.toStdString();
    EXPECT_EQ(input<QLineEdit>(window, "rooms")->text(), rooms);
    // The preview is checked apart from the text, so a list cut on its way there would show as
    // fewer than 6000 words.
    EXPECT_EQ(window.form()->roomPreview()->words().size(), 6000);
    EXPECT_FALSE(window.hasUnsavedChanges());
    input<QCheckBox>(window, "ban_linki")->setChecked(true);
    ASSERT_TRUE(window.saveFile(path, &error)) << error.toStdString();
    EXPECT_EQ(readFile(path),
              "{\n    \"rooms\": \"" + rooms.toUtf8() + "\",\n    \"ban_linki\": true\n}\n");

    // A longer text put into the field is not cut either.
    const QString more = rooms + QStringLiteral(",") + manyRooms(3000);
    // The first text came from a file, this one through the widget. It has 58,889 + 1 + 28,889 =
    // 87,779 characters, so a limit fitted to the opened text would cut it.
    input<QLineEdit>(window, "rooms")->setText(more);
    ASSERT_TRUE(window.saveFile(path, &error)) << error.toStdString();
    SettingsWindow reopened(plugin());
    ASSERT_TRUE(reopened.openFile(path, &error)) << error.toStdString();
    EXPECT_EQ(reopened.form()->editor(QStringLiteral("rooms"))->field().getText(), more);
}

TEST_F(FilesTest, AValueTheFormCannotHoldIsRefusedAtOpen)
{
    // In both cases a valid "ban_linki" stands before the value that is refused. If values were
    // put into the form one by one until the first failure, that box would end up checked.
    static const struct {
        const char *name;
        QByteArray settings;
        // Lower a one-line edit's limit, standing in for any widget that keeps less.
        int roomsLimit;
        // The message without the path that openFile puts before it. In the second case "spam",
        // U+FDD0 and "kasyno " make 4 + 1 + 7 = 12 characters.
        const char *error;
    } cases[] = {
        {"a text longer than its line edit keeps",
         "{\"ban_linki\": true, \"rooms\": \"" + manyRooms(6000).toUtf8() + "\"}", 100,
         "key \"rooms\": this dialog cannot hold its value (a text of 58,889 characters) "
         "without changing it, so it does not open the file"},
        // A text document takes U+FDD0 for the start of a frame: it shows a line break.
        {"a character a text edit turns into a line break",
         "{\"ban_linki\": true, \"list_keywords\": \"spam\\ufdd0kasyno \"}", -1,
         "key \"list_keywords\": this dialog cannot hold its value (a text of 12 characters) "
         "without changing it, so it does not open the file"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A good file is opened first, so that the refusal has a path and a checked box to leave
        // alone.
        const QString kept = writeFile(QStringLiteral("kept.json"), "{\"ost_set\": true}");
        const QString path = writeFile(QStringLiteral("refused.json"), c.settings);
        SettingsWindow window(plugin());
        QString error;
        ASSERT_TRUE(window.openFile(kept, &error)) << error.toStdString();
        auto *rooms = input<QLineEdit>(window, "rooms");
        // A negative limit leaves the widget as the form made it. The limit of 100 still has room
        // for "lobby", which is set next as an unsaved edit.
        if (c.roomsLimit >= 0)
            rooms->setMaxLength(c.roomsLimit);
        rooms->setText(QStringLiteral("lobby"));

        EXPECT_FALSE(window.openFile(path, &error));
        EXPECT_EQ(error, path + QStringLiteral(": ") + QString::fromUtf8(c.error));
        // Nothing of the refused file is shown, and the file open before is still the
        // one that Save writes.
        EXPECT_EQ(rooms->text(), QStringLiteral("lobby"));
        EXPECT_FALSE(input<QCheckBox>(window, "ban_linki")->isChecked());
        EXPECT_TRUE(input<QCheckBox>(window, "ost_set")->isChecked());
        EXPECT_TRUE(input<QPlainTextEdit>(window, "list_keywords")->toPlainText().isEmpty());
        EXPECT_EQ(window.filePath(), kept);
        EXPECT_TRUE(window.hasUnsavedChanges());
    }
    // From the command line too, with the dialog's status for a bad file.
    const QString path = writeFile(QStringLiteral("refused.json"), cases[1].settings);
    const ProgramRun dialog = run(QStringLiteral("vesk-settings"), {path});
    EXPECT_EQ(dialog.exitCode, 2);
    // Qt and the leak checker may write lines of their own around it.
    EXPECT_TRUE(dialog.err.split('\n').contains(path.toUtf8() + ": " + cases[1].error))
        << dialog.err.constData();
}

// vesk-host serves as the reference: each bad file goes to both programs and then to a window in
// this process, and all three have to give the same text.
TEST_F(FilesTest, RefusesABadFileWithTheMessageOfVeskHostRun)
{
    static const struct {
        const char *name;
        QByteArray content;
    } files[] = {
        {"invalid.json", "{\"rooms\": }"},
        {"array.json", "[]"},
        {"unknown_key.json", "{\"roms\": \"lobby\"}"},
        {"wrong_type.json", "{\"ost_set\": \"yes\"}"},
        {"outside_limits.json", "{\"tm_count\": 31}"},
        {"not_an_item.json", "{\"ban_count2\": \"12\"}"},
        {"too_large.json", QByteArray(1024 * 1024 + 1, ' ')},
        {"missing.json", QByteArray()},
        {"folder", QByteArray()},
    };
    // An empty transcript completes the command line of vesk-host run, leaving the settings file
    // as the thing to refuse.
    const QString transcript = writeFile(QStringLiteral("empty.jsonl"), QByteArray());
    QDir(workPath(QString())).mkdir(QStringLiteral("folder"));
    for (const auto &file : files) {
        SCOPED_TRACE(file.name);
        const QString name = workPath(QString::fromLatin1(file.name));
        // Empty content means that nothing is written: missing.json stays absent, and "folder"
        // stays the directory made above.
        if (!file.content.isEmpty())
            writeFile(QString::fromLatin1(file.name), file.content);

        const ProgramRun host =
            run(QStringLiteral("vesk-host"),
                {QStringLiteral("run"), QStringLiteral("--settings"), name, transcript});
        const ProgramRun dialog = run(QStringLiteral("vesk-settings"), {name});
        EXPECT_EQ(host.exitCode, 2);
        EXPECT_EQ(dialog.exitCode, 2);
        ASSERT_FALSE(host.err.isEmpty());
        // Compared whole, unlike the loader's refusals, where the program's name has to be
        // exchanged first.
        EXPECT_EQ(dialog.err, host.err);

        // Open from the dialog: the same message, and the form as it was.
        SettingsWindow window(plugin());
        input<QLineEdit>(window, "rooms")->setText(QStringLiteral("kept"));
        QString error;
        EXPECT_FALSE(window.openFile(name, &error));
        // openFile returns the message without the newline that the programs print after it.
        EXPECT_EQ(error.toUtf8() + '\n', host.err);
        EXPECT_EQ(input<QLineEdit>(window, "rooms")->text(), QStringLiteral("kept"));
        // No file was open before, so the path must stay empty, and the text set above still
        // counts as unsaved.
        EXPECT_TRUE(window.filePath().isEmpty());
        EXPECT_TRUE(window.hasUnsavedChanges());
    }
}

// Joins the two programs: the dialog writes the settings, and vesk-host acts on them, which shows
// that the saved keys and value types are ones it accepts.
TEST_F(FilesTest, ASavedFileIsWhatVeskHostRunApplies)
{
    SettingsWindow window(plugin());
    input<QLineEdit>(window, "rooms")->setText(QStringLiteral("lobby"));
    input<QCheckBox>(window, "ban_keywords")->setChecked(true);
    input<QPlainTextEdit>(window, "list_keywords")->setPlainText(QStringLiteral("kasyno "));
    input<QComboBox>(window, "ban_count2")->setCurrentIndex(2);
    const QString settings = workPath(QStringLiteral("room.settings.json"));
    QString error;
    ASSERT_TRUE(window.saveFile(settings, &error)) << error.toStdString();

    // Both messages hold the keyword, but the second is in "cafe", which is not among the rooms
    // set above.
    const QString transcript =
        writeFile(QStringLiteral("room.jsonl"),
                  R"({"type":"message","room":"lobby","nick":"ola","text":"Graj w KASYNO!"}
{"type":"message","room":"cafe","nick":"ola","text":"kasyno"}
)");
    const ProgramRun host =
        run(QStringLiteral("vesk-host"),
            {QStringLiteral("run"), QStringLiteral("--output"), QStringLiteral("jsonl"),
             QStringLiteral("--settings"), settings, transcript});
    ASSERT_EQ(host.exitCode, 0) << host.err.constData();
    // Without trimmed(), the final newline would add an empty entry. Empty output still splits
    // into one entry, so it is the check of the line's start that catches it.
    const QList<QByteArray> lines = host.out.trimmed().split('\n');
    ASSERT_EQ(lines.size(), 1) << host.out.constData();
    EXPECT_TRUE(lines.at(0).startsWith("{\"line\":1,")) << lines.at(0).constData();
    EXPECT_TRUE(
        lines.at(0).contains("\"kick\":{\"room\":\"lobby\",\"nick\":\"ola\",\"seconds\":\"300\""))
        << lines.at(0).constData();
}

TEST_F(FilesTest, AFailedSaveIsReportedAndNothingIsMarkedSaved)
{
    const QString original = writeFile(QStringLiteral("room.json"), "{\"ost_set\": true}");
    SettingsWindow window(plugin());
    QString error;
    ASSERT_TRUE(window.openFile(original, &error)) << error.toStdString();
    // Makes an unsaved edit, so that the checks after each failed save can tell whether it was
    // wrongly marked as saved.
    input<QCheckBox>(window, "ban_linki")->setChecked(true);

    // A file inside a plain file, and a file where a folder stands: neither can be
    // written, whoever runs the test.
    writeFile(QStringLiteral("plain"), "x");
    QDir(workPath(QString())).mkdir(QStringLiteral("folder"));
    // The first path has a plain file where a folder is needed, the second names an existing
    // folder as the file itself.
    for (const QString &name : {QStringLiteral("plain/room.json"), QStringLiteral("folder")}) {
        SCOPED_TRACE(name.toStdString());
        const QString path = workPath(name);
        EXPECT_FALSE(window.saveFile(path, &error));
        EXPECT_TRUE(error.startsWith(path + QStringLiteral(": cannot write it: ")))
            << error.toStdString();
        // A failed save must not take over the new path, or the next Save would go there instead
        // of to the original file.
        EXPECT_EQ(window.filePath(), original);
        EXPECT_TRUE(window.hasUnsavedChanges());
        EXPECT_TRUE(window.isWindowModified());
    }
    EXPECT_EQ(readFile(original), QByteArray("{\"ost_set\": true}"));
    // The listing below holds files alone, so the folder is checked here. Its expected names are
    // in the sorted order that entryList gives.
    EXPECT_TRUE(QFileInfo(workPath(QStringLiteral("folder"))).isDir());
    // No half-written file was left beside them.
    EXPECT_EQ(QDir(workPath(QString())).entryList(QDir::Files | QDir::NoDotAndDotDot),
              QStringList({QStringLiteral("plain"), QStringLiteral("room.json")}));
}

TEST_F(FilesTest, AWriteCutShortLeavesTheOldFileWhole)
{
    const QByteArray old = "{\"ost_set\": true}";
    const QString path = writeFile(QStringLiteral("room.json"), old);
    SettingsWindow window(plugin());
    QString error;
    ASSERT_TRUE(window.openFile(path, &error)) << error.toStdString();
    // 4096 characters cannot fit under the 1024-byte limit set below, so the write is sure to be
    // cut short.
    input<QPlainTextEdit>(window, "list_keywords")->setPlainText(QString(4096, QLatin1Char('x')));

    // A limit on the size of the files this process writes stands in for a full disk.
    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    struct rlimit small = saved;
    // The soft limit alone is lowered. The hard limit stays, so the process may raise the soft one
    // again without special rights.
    small.rlim_cur = 1024;
    // By default SIGXFSZ ends the process when a write passes the limit. Ignored, it turns into an
    // ordinary write error that saveFile can report, so this has to come before the limit is set.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    // The result is kept and checked later, because the limit holds for the whole process and
    // would also hit a test log written to a file.
    const bool saved_ok = window.saveFile(path, &error);
    // The limit goes back before the signal handler; the other way round, a write in between could
    // end the process.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(saved_ok);
    EXPECT_TRUE(error.startsWith(path + QStringLiteral(": cannot write it: ")))
        << error.toStdString();
    EXPECT_TRUE(window.isWindowModified());
    // The old bytes must be there in full, neither cut off nor mixed with the new text, and the
    // listing below shows that no partial file stays beside them.
    EXPECT_EQ(readFile(path), old);
    EXPECT_EQ(QDir(workPath(QString())).entryList(QDir::Files | QDir::NoDotAndDotDot),
              QStringList({QStringLiteral("room.json")}));
}

} // namespace
