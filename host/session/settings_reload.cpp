/*
 * Keeps a running plug-in's settings in step with its settings file. Watcher signals and direct
 * calls meet in check(), which compares the file's stamp with the last one taken and leaves the
 * work to readAgain(). That reads the whole file first and touches the plug-in only when every
 * value has passed.
 */
#include "host/session/settings_reload.h"

#include "host/io/console.h"

#include <QFileInfo>

#include <sys/stat.h>

SettingsReload::SettingsReload(VeskPlugin &plugin, const QString &path, QObject *parent)
    : QObject(parent)
    , m_plugin(plugin)
    , m_path(path)
{
    if (m_path.isEmpty())
        return;
    m_stamp = fileStamp();
    connect(&m_watcher, &QFileSystemWatcher::fileChanged, this, &SettingsReload::check);
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, &SettingsReload::check);
    watch();
}

// Size, modification time to the nanosecond and inode: an editor that saves by
// replacing the file changes the inode even within the same second.
QByteArray SettingsReload::fileStamp() const
{
    struct stat status;
    // A file that cannot be examined gets a stamp too, so its disappearance counts as one change
    // and its return as another.
    if (::stat(QFile::encodeName(m_path).constData(), &status) != 0)
        return QByteArray("missing");
    return QByteArray::number(static_cast<qlonglong>(status.st_size)) + ' ' +
           QByteArray::number(static_cast<qlonglong>(status.st_mtim.tv_sec)) + '.' +
           QByteArray::number(static_cast<qlonglong>(status.st_mtim.tv_nsec)) + ' ' +
           QByteArray::number(static_cast<qulonglong>(status.st_ino));
}

void SettingsReload::watch()
{
    if (!m_watcher.files().contains(m_path))
        m_watcher.addPath(m_path);
    // QFileSystemWatcher drops a file once it is removed or replaced, so the folder is watched as
    // well: its signal tells when the file is back.
    const QString folder = QFileInfo(m_path).absolutePath();
    if (!m_watcher.directories().contains(folder))
        m_watcher.addPath(folder);
}

void SettingsReload::check()
{
    if (m_path.isEmpty())
        return;
    if (fileStamp() != m_stamp)
        readAgain();
}

QString SettingsReload::readAgain()
{
    if (m_path.isEmpty()) {
        const QString note = QStringLiteral("no settings file to read again: the bot was started "
                                            "without --settings");
        console().note(note);
        return note;
    }
    // Taken before reading, so a write that lands during the read still differs at the next
    // check(). A refused file is remembered as well and not reported again until it changes.
    m_stamp = fileStamp();
    watch();
    QList<SettingValue> settings;
    QString error;
    if (!readSettingsFileAt(m_path, VeskHost::settingsFields(m_plugin), &settings, &error)) {
        console().report(error, Console::Priority::Error);
        const QString note =
            m_path + QStringLiteral(" refused; the settings in use stay as they were");
        console().note(note, Console::Priority::Warning);
        return error + QLatin1Char('\n') + note;
    }
    // Keys left out of the file go back to their initial values, as at start-up.
    VeskHost::resetSettings(m_plugin);
    applySettingValues(m_plugin, settings);
    const QString note = m_path + QStringLiteral(" read again and applied");
    console().note(note);
    if (m_applied)
        m_applied();
    return note;
}
