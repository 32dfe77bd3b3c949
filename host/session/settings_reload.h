// Reads the settings file again when it has changed, or when the operator asks (SIGHUP),
// so that an edit takes effect from the next room event; a bad file is refused with the
// messages of the start-up and the settings in use stay.
#pragma once

#include "host/session/settings_file.h"

#include <QFileSystemWatcher>
#include <QObject>
#include <QString>

#include <functional>

class SettingsReload : public QObject {
    Q_OBJECT

public:
    // `path` has been read and applied already (empty: no settings file, nothing to do).
    SettingsReload(VeskPlugin &plugin, const QString &path, QObject *parent = nullptr);

    // Applies the file if it changed since it was last read.
    void check();
    // Reads and applies the file whether or not it changed: what became of it, in the
    // sentence also noted on standard error.
    QString readAgain();
    // `applied` is called each time a file read again has been applied.
    void setAppliedHandler(std::function<void()> applied) { m_applied = std::move(applied); }

private:
    QByteArray fileStamp() const;
    void watch();

    VeskPlugin &m_plugin;
    QString m_path;
    QByteArray m_stamp;
    QFileSystemWatcher m_watcher;
    std::function<void()> m_applied;
};
