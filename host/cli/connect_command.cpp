#include "host/cli/connect_command.h"

#include "host/io/console.h"
#include "host/explain/event_explainer.h"
#include "host/io/exit_status.h"
#include "host/io/input_file.h"
#include "host/session/plugin_library.h"
#include "host/session/settings_file.h"
#include "host/live/account_file.h"
#include "host/live/lift_state.h"
#include "host/live/live_output.h"
#include "host/session/settings_reload.h"
#include "host/live/termination_signals.h"
#include "host/live/xmpp_bridge.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>

#include <memory>

namespace {

constexpr int maxSettingsFileBytes = 1024 * 1024;

void report(const QString &message) { console().report(message); }

// The bot's start-up (the plug-in starting, its protocol announced) or its end
// (app_quitting and the unloading): the host's own steps, shown with their time.
EventDescription hostStep(const QString &type)
{
    EventDescription step;
    step.type = type;
    step.time = currentTimeText();
    step.counted = false;
    return step;
}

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

    int status = ExitStatus::Success;
    {
        LiveOutput output(options.format, console(), account.nick);
        std::unique_ptr<EventExplainer> explainer;
        if (options.explain || options.summary)
            explainer = std::make_unique<EventExplainer>(plugin, output.calls(), options.explain);
        // An explanation is printed once its event is done, and at once.
        const auto beginEvent = [&explainer](const EventDescription &event) {
            if (explainer)
                explainer->beginEvent(event);
        };
        const auto endEvent = [&explainer] {
            if (!explainer)
                return;
            explainer->endEvent();
            console().flush();
        };
        XmppBridge bridge(account, lifts, output);
        SettingsReload reload(plugin, options.settingsPath);
        bridge.setEventHooks(
            [&reload, &beginEvent](const EventDescription &event) {
                reload.check();
                beginEvent(event);
            },
            endEvent);
        TerminationSignals termination;
        QEventLoop loop;
        bool started = false;

        QObject::connect(&bridge, &XmppBridge::firstConnected, [&] {
            applySettingValues(plugin, settings);
            VeskHost::registerProtocol(&bridge.protocol());
            beginEvent(hostStep(QStringLiteral("start")));
            if (explainer)
                explainer->pluginStarting();
            plugin.initPlugin();
            started = true;
            QList<VeskArg> loaded{VeskArg(),
                                  VeskArg(static_cast<VeskPlugin *>(&bridge.protocol()))};
            VeskHost::fire(QString::fromLatin1(VeskHost::coreSourceId),
                           QStringLiteral("protocol_loaded"), loaded);
            endEvent();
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
        if (started) {
            beginEvent(hostStep(QStringLiteral("end")));
            QList<VeskArg> none;
            VeskHost::fire(QString::fromLatin1(VeskHost::coreSourceId),
                           QStringLiteral("app_quitting"), none);
            plugin.unloadPlugin();
            endEvent();
            VeskHost::unregisterProtocol(&bridge.protocol());
            const bool textOutput = options.format == CallOutput::Format::Text;
            if (options.summary && !textOutput)
                output.calls().writeBlock(explainer->summary().json());
            if (textOutput) {
                report(QStringLiteral("vesk-host: ") + output.summary(bridge.eventsDelivered()));
                if (options.summary)
                    report(QString::fromUtf8(explainer->summary().text()).chopped(1));
            }
        }
        explainer.reset();
    }
    library.unload();
    return status;
}
