// Loading a plug-in library the way the messenger does: load it, resolve the two entry
// points get_api_version and get_plugin_handle, require interface version 3 and a
// plug-in object. A refusal says why in one sentence and leaves nothing loaded; where
// it speaks of what the loading program needs, it names that program (vesk-host unless
// told another), so that vesk-settings prints no sentence about vesk-host.
#pragma once

#include "vesk_plugin.h"

#include <QString>

class PluginLibrary {
public:
    static constexpr int interfaceVersion = 3;

    // Where a program in `programFolder` finds the plug-in unless told: KestrixPlugin.zqx
    // beside the program (a build folder, the messenger's own layout), else in
    // ../lib/kestrix from there (an installed tree: bin/ and lib/kestrix/ under one
    // prefix). The first that exists; the one beside the program when neither does.
    static QString defaultPath(const QString &programFolder);

    PluginLibrary() = default;
    // A loader for `program`, as its refusals name it.
    explicit PluginLibrary(const QString &program)
        : m_program(program)
    {}
    ~PluginLibrary();
    PluginLibrary(const PluginLibrary &) = delete;
    PluginLibrary &operator=(const PluginLibrary &) = delete;

    // False with `error` set when the library is refused.
    bool load(const QString &path, QString *error);
    // Unloading destroys the plug-in object and everything else the library holds.
    void unload();

    VeskPlugin *plugin() const { return m_plugin; }
    int apiVersion() const { return m_apiVersion; }

private:
    QString m_program = QStringLiteral("vesk-host");
    void *m_handle = nullptr;
    VeskPlugin *m_plugin = nullptr;
    int m_apiVersion = 0;
};
