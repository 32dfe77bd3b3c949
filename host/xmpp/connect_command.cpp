/*
 * Runs the plug-in in live chat rooms until a termination signal arrives or the start fails.
 * Library, settings, account and state file are read first, so that a bad one ends the run before
 * any connection is tried. The plug-in is initialised only from the bridge's firstConnected
 * signal, and after the event loop has ended it is shut down before its library is unloaded.
 */
#include "host/xmpp/connect_command.h"

#include "host/console.h"
#include "host/exit_status.h"
#include "host/input_file.h"
#include "host/plugin_library.h"
#include "host/settings_file.h"
#include "host/xmpp/account_file.h"
#include "host/xmpp/lift_state.h"
#include "host/xmpp/live_output.h"
#include "host/xmpp/settings_reload.h"
#include "host/xmpp/termination_signals.h"
#include "host/xmpp/xmpp_bridge.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>

namespace {

constexpr int maxSettingsFileBytes = 1024 * 1024;

void report(const QString &message) { console().report(message); }

} // namespace

int connectToRooms(const ConnectOptions &options)
{
    PluginLibrary library;
    QString error;
    if (!library.load(options.pluginPath, &error)) {
        report(QStringLiteral("vesk-host: ") + error);
        return ExitStatus::PluginRefused;
    }
    VeskPlugin &plugin = *library.plugin();

    QList<SettingValue> settings;
    // The values are only checked and kept here; they are stored in the plug-in by the
    // firstConnected handler.
    if (!options.settingsPath.isEmpty()) {
        QByteArray bytes;
        if (!readSmallFile(options.settingsPath, maxSettingsFileBytes, &bytes, &error)) {
            report(error);
            return ExitStatus::BadInput;
        }
        if (!readSettingsFile(bytes, VeskHost::settingsFields(plugin), &settings, &error)) {
            report(options.settingsPath + QStringLiteral(": ") + error);
            return ExitStatus::BadInput;
        }
    }

    XmppAccount account;
    if (!readAccountFile(options.accountPath, &account, &error)) {
        report(error);
        return ExitStatus::BadInput;
    }
    for (const QString &warning : qAsConst(account.warnings))
        report(QStringLiteral("vesk-host: ") + warning);
    LiftState lifts(options.statePath.isEmpty()
                        ? QDir(account.folder).filePath(QStringLiteral("kestrix-state.json"))
                        : options.statePath);
    if (!lifts.load(&error)) {
        report(error);
        return ExitStatus::BadInput;
    }

    // The block makes the bridge, the reloader and the handlers go away before library.unload(),
    // because they refer to the plug-in. `status` stands outside so that it outlives them.
    int status = ExitStatus::Success;
    {
        LiveOutput output(options.format, console(), account.nick);
        XmppBridge bridge(account, lifts, output);
        SettingsReload reload(plugin, options.settingsPath);
        // Asking directly does not depend on the event loop having delivered the file watcher's
        // signal yet.
        bridge.setBeforeEvent([&reload] { reload.check(); });
        TerminationSignals termination;
        QEventLoop loop;
        bool started = false;

        QObject::connect(&bridge, &XmppBridge::firstConnected, [&] {
            // Settings and protocol come before initPlugin() so that both are in place when the
            // plug-in initialises, and "protocol_loaded" is fired only after it.
            applySettingValues(plugin, settings);
            VeskHost::registerProtocol(&bridge.protocol());
            plugin.initPlugin();
            started = true;
            QList<VeskArg> loaded{VeskArg(),
                                  VeskArg(static_cast<VeskPlugin *>(&bridge.protocol()))};
            VeskHost::fire(QString::fromLatin1(VeskHost::coreSourceId),
                           QStringLiteral("protocol_loaded"), loaded);
        });
        QObject::connect(&bridge, &XmppBridge::startFailed, [&](const QString &reason) {
            report(QStringLiteral("vesk-host: ") + reason);
            status = ExitStatus::ServerRefused;
            loop.quit();
        });
        QObject::connect(&termination, &TerminationSignals::received, [&] { loop.quit(); });

        bridge.start();
        loop.exec();

        bridge.stop();
        // If the first connection never came, initPlugin() did not run, so there is nothing to
        // notify or unload. Otherwise "app_quitting" is fired while the plug-in is still loaded
        // and the protocol still registered.
        if (started) {
            QList<VeskArg> none;
            VeskHost::fire(QString::fromLatin1(VeskHost::coreSourceId),
                           QStringLiteral("app_quitting"), none);
            plugin.unloadPlugin();
            VeskHost::unregisterProtocol(&bridge.protocol());
            if (options.format == CallOutput::Format::Text)
                report(QStringLiteral("vesk-host: ") + output.summary(bridge.eventsDelivered()));
        }
    }
    library.unload();
    return status;
}
