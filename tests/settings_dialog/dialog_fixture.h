// The dialog's tests: the built plug-in, loaded once as vesk-settings loads it, a fresh
// working folder per test, and the built vesk-settings and vesk-host run in it.
#pragma once

#include "tests/support/qt_printers.h"

#include "vesk_host.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

class QMessageBox;
class SettingsWindow;

struct ProgramRun {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

class DialogTest : public ::testing::Test {
protected:
    void SetUp() override;

    // The built plug-in, and the plug-in object it hands over, loaded as vesk-settings
    // loads it.
    static QString pluginFile();
    static VeskPlugin &plugin();
    static QList<VeskField> page() { return VeskHost::settingsFields(plugin()); }

    // Runs vesk-settings or vesk-host from the build in the working folder.
    ProgramRun run(const QString &program, const QStringList &arguments);

    QString writeFile(const QString &name, const QByteArray &content);
    QString workPath(const QString &name) const { return m_workDir.filePath(name); }
    static QByteArray readFile(const QString &path);
    static QString exampleFile(const QString &name);

    // Answers the next message box that the window opens with `button`; `seen` tells
    // whether one was opened.
    static void answerNextMessageBox(int button, bool *seen);

private:
    QTemporaryDir m_workDir;
};

// The widget that edits `key` in the window's form, as the type it is expected to be;
// null when it is another.
QWidget *fieldInput(const SettingsWindow &window, const char *key);
template <typename Widget>
Widget *input(const SettingsWindow &window, const char *key)
{
    return qobject_cast<Widget *>(fieldInput(window, key));
}
