/*
 * Gives the dialog's tests their surroundings: built programs started in a per-test folder, files
 * written there, and the plug-in loaded into the test process. SetUp checks the folder first,
 * since run and writeFile depend on it. A child process comes back from run as a ProgramRun, while
 * windows built inside a test take the one plug-in object from plugin(), which tests in the same
 * process share.
 */
#include "tests/settings_dialog/dialog_fixture.h"

#include "host/session/plugin_library.h"
#include "settings_dialog/field_editor.h"
#include "settings_dialog/settings_form.h"
#include "settings_dialog/settings_window.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QProcess>
#include <QTimer>

void DialogTest::SetUp() { ASSERT_TRUE(m_workDir.isValid()); }

QString DialogTest::pluginFile() { return QStringLiteral(DIALOG_BIN_DIR "/KestrixPlugin.zqx"); }

VeskPlugin &DialogTest::plugin()
{
    // Loaded once for the whole program and kept to its end, as the dialog keeps it.
    static PluginLibrary *library = [] {
        auto *loaded = new PluginLibrary(QStringLiteral("vesk-settings"));
        QString error;
        // No test can go on without the plug-in, so a failed load ends the whole program. The
        // library object is not deleted, which keeps the returned reference valid.
        if (!loaded->load(pluginFile(), &error))
            qFatal("%s", error.toUtf8().constData());
        return loaded;
    }();
    return *library->plugin();
}

ProgramRun DialogTest::run(const QString &program, const QStringList &arguments)
{
    ProgramRun result;
    QProcess process;
    process.setWorkingDirectory(m_workDir.path());
    process.start(QStringLiteral(DIALOG_BIN_DIR "/") + program, arguments);
    // A program that reads standard input meets its end at once instead of waiting until the
    // timeout.
    process.closeWriteChannel();
    if (!process.waitForFinished(60000)) {
        ADD_FAILURE() << program.toStdString() << " did not finish";
        // The second wait lets the killed process end before its output and status are read.
        process.kill();
        process.waitForFinished();
    }
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    // A crash or a kill gives -1, so it cannot pass for one of the statuses the tests expect.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return result;
}

QString DialogTest::writeFile(const QString &name, const QByteArray &content)
{
    const QString path = workPath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << name.toStdString();
    // The file is flushed and closed when it goes out of scope, so a program run next reads the
    // whole content.
    file.write(content);
    return path;
}

QByteArray DialogTest::readFile(const QString &path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
}

QString DialogTest::exampleFile(const QString &name)
{
    return QStringLiteral(DIALOG_SOURCE_DIR "/examples/") + name;
}

// Call this before the action that opens the box. The timer writes through `seen` after this
// method has returned, so the flag must still exist then.
void DialogTest::answerNextMessageBox(int button, bool *seen)
{
    *seen = false;
    // Runs inside the message box's own event loop, once it is up.
    QTimer::singleShot(0, [button, seen] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (box == nullptr)
            return;
        *seen = true;
        box->button(static_cast<QMessageBox::StandardButton>(button))->click();
    });
}

// A key without an editor gives null, which the input template passes on as null.
QWidget *fieldInput(const SettingsWindow &window, const char *key)
{
    const FieldEditor *editor = window.form()->editor(QLatin1String(key));
    return editor != nullptr ? editor->input() : nullptr;
}
