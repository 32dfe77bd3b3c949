// vesk-settings [--plugin FILE] [--screenshot PNG] [SETTINGS-FILE]: the plug-in's settings
// page as a dialog. Its exit statuses are vesk-host's, for the same causes (listed in
// --help): the dialog closed, the plug-in refused, a usage error or a settings file that
// vesk-host would refuse, a screenshot that could not be written.

#include "host/io/exit_status.h"
#include "host/session/plugin_library.h"
#include "settings_dialog/settings_window.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QScreen>

#include <cstdio>

namespace {

const QString programName = QStringLiteral("vesk-settings");

void report(const QString &message) { std::fprintf(stderr, "%s\n", message.toUtf8().constData()); }

// A message of the program's own, after its name.
void note(const QString &message) { report(programName + QStringLiteral(": ") + message); }

int usageError(const QString &message)
{
    note(message + QStringLiteral("\nTry '") + programName + QStringLiteral(" --help'."));
    return ExitStatus::BadInput;
}

QString exitStatusHelp()
{
    return QStringLiteral("\nExit status:\n"
                          "  %1  the dialog was closed, or the screenshot saved\n"
                          "  %2  the plug-in library could not be loaded\n"
                          "  %3  the command line is wrong, or the settings file cannot be read "
                          "or is invalid\n"
                          "  %4  the screenshot could not be written\n")
        .arg(ExitStatus::Success)
        .arg(ExitStatus::PluginRefused)
        .arg(ExitStatus::BadInput)
        .arg(ExitStatus::OutputFailed);
}

// The folder of the running program: a program found on the PATH has none in argv[0].
QString programFolder(const char *program)
{
    const QFileInfo running(QStringLiteral("/proc/self/exe"));
    if (running.exists())
        return running.canonicalPath();
    return QFileInfo(QFile::decodeName(program)).absolutePath();
}

} // namespace

int main(int argc, char **argv)
{
    // Read before the application exists, so that --help and usage errors need no display.
    QStringList arguments;
    for (int index = 0; index < argc; ++index)
        arguments << QString::fromLocal8Bit(argv[index]);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Shows the plug-in's settings page as a dialog: opens a settings file, "
                       "edits it and saves the settings that differ from their initial value, "
                       "as a file that vesk-host run accepts."));
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Shows this help."));
    const QCommandLineOption plugin(
        QStringLiteral("plugin"),
        QStringLiteral("The plug-in library to load (default: KestrixPlugin.zqx next to "
                       "vesk-settings, else in ../lib/kestrix from there)."),
        QStringLiteral("FILE"));
    const QCommandLineOption screenshot(
        QStringLiteral("screenshot"),
        QStringLiteral("Saves a picture of the dialog as FILE (PNG) and exits."),
        QStringLiteral("FILE"));
    parser.addOption(help);
    parser.addOption(plugin);
    parser.addOption(screenshot);
    parser.addPositionalArgument(QStringLiteral("SETTINGS-FILE"),
                                 QStringLiteral("The settings file to open."),
                                 QStringLiteral("[SETTINGS-FILE]"));
    if (!parser.parse(arguments))
        return usageError(parser.errorText());
    if (parser.isSet(help)) {
        // Qt's help text names the program from the application object.
        const QCoreApplication application(argc, argv);
        QString text = parser.helpText();
        text.replace(0, text.indexOf(QLatin1Char('\n')),
                     QStringLiteral("Usage: vesk-settings [options] [SETTINGS-FILE]"));
        text += exitStatusHelp();
        std::fputs(text.toUtf8().constData(), stdout);
        return ExitStatus::Success;
    }
    const QStringList operands = parser.positionalArguments();
    if (operands.size() > 1)
        return usageError(QStringLiteral("unexpected argument '") + operands.at(1) +
                          QLatin1Char('\''));
    for (const QCommandLineOption &option : {plugin, screenshot}) {
        if (parser.isSet(option) && parser.value(option).isEmpty())
            return usageError(QStringLiteral("--") + option.names().first() +
                              QStringLiteral(" needs a file name"));
    }

    // The plug-in and the settings file come first, so that a refusal is the one line
    // vesk-host would print (under this program's name), with nothing from the windowing
    // system before it.
    PluginLibrary library(programName);
    QString error;
    const QString pluginPath = parser.isSet(plugin)
                                   ? parser.value(plugin)
                                   : PluginLibrary::defaultPath(programFolder(argv[0]));
    if (!library.load(pluginPath, &error)) {
        note(error);
        return ExitStatus::PluginRefused;
    }
    const QString settingsPath = operands.isEmpty() ? QString() : operands.first();
    if (!settingsPath.isEmpty()) {
        QList<VeskField> fields;
        if (!SettingsDocument(*library.plugin()).read(settingsPath, &fields, &error)) {
            report(error);
            return ExitStatus::BadInput;
        }
    }

    QApplication application(argc, argv);
    QApplication::setApplicationName(programName);
    // Declared after the library: the window's copies of the page must go before the
    // library that made them is unloaded.
    SettingsWindow window(*library.plugin());
    if (!settingsPath.isEmpty() && !window.openFile(settingsPath, &error)) {
        report(error);
        return ExitStatus::BadInput;
    }
    const QScreen *screen = QGuiApplication::primaryScreen();
    const QSize room =
        screen != nullptr ? screen->availableGeometry().size() * 0.9 : QSize(1200, 900);
    window.resize(window.fullSize(room));

    if (parser.isSet(screenshot)) {
        const QString path = parser.value(screenshot);
        window.resize(window.fullSize(QSize(4000, 4000)));
        window.show();
        QApplication::processEvents();
        if (!window.grab().save(path, "PNG")) {
            note(QStringLiteral("cannot write the screenshot ") + path);
            return ExitStatus::OutputFailed;
        }
        return ExitStatus::Success;
    }
    window.show();
    return QApplication::exec();
}
