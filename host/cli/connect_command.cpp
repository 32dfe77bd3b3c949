#include "host/cli/connect_command.h"

#include "host/cli/room_coverage.h"

#include "host/explain/notice_rules.h"
#include "host/io/console.h"
#include "host/io/exit_status.h"
#include "host/live/account_file.h"
#include "host/live/lift_state.h"
#include "host/live/live_output.h"
#include "host/live/process_signals.h"
#include "host/live/xmpp_bridge.h"
#include "host/session/settings_reload.h"
#include "list_text/room_names.h"

#include <QDir>
#include <QEventLoop>

#include <memory>

namespace {

// Once the bot has left the rooms: the plug-in told that the messenger quits and
// unloaded, then the summary. The exit status.
int endSession(HostSession &session, SessionOutputs &outputs, XmppBridge &bridge)
{
    session.finish(HostSession::Ending::QuitThenUnload, currentTimeText());
    if (outputs.explaining())
        console().flush();
    session.detachProtocol(bridge.protocol());
    return outputs.printEnd(QLatin1String("handled"));
}

} // namespace

int readAccountFiles(const QString &accountPath, const QString &statePath, XmppAccount *account,
                     std::unique_ptr<LiftState> *lifts)
{
    QString error;
    if (!readAccountFile(accountPath, account, &error)) {
        console().report(error, Console::Priority::Error);
        return ExitStatus::BadInput;
    }
    for (const QString &warning : qAsConst(account->warnings))
        console().note(warning, Console::Priority::Warning);
    *lifts = std::make_unique<LiftState>(
        statePath.isEmpty() ? QDir(account->folder).filePath(QStringLiteral("kestrix-state.json"))
                            : statePath);
    if (!(*lifts)->load(&error)) {
        console().report(error, Console::Priority::Error);
        return ExitStatus::BadInput;
    }
    return ExitStatus::Success;
}

int connectToRooms(const ConnectOptions &options)
{
    HostSession session(options.session.format, console());
    int status = openSession(session, options.session);
    if (status != ExitStatus::Success)
        return status;
    XmppAccount account;
    std::unique_ptr<LiftState> lifts;
    status = readAccountFiles(options.accountPath, options.statePath, &account, &lifts);
    if (status != ExitStatus::Success)
        return status;
    session.applySettings();
    const QString guarded =
        session.plugin().getPluginPref(QLatin1String(guardedRoomsKey)).getText();
    for (const QString &warning : roomCoverageWarnings(account.rooms, guarded))
        console().note(QStringLiteral("warning: ") + warning);

    SessionOutputs outputs(session, options.session);
    // An explanation is printed once its event is done, and at once.
    const auto handle = [&session, &outputs](const RoomEvent &event) {
        session.handle(event);
        if (outputs.explaining())
            console().flush();
    };
    LiveOutput output(session.calls(), console(), account.nick);
    XmppBridge bridge(account, *lifts, output);
    bridge.setWarningTest([&session](const QString &text, const QString &nick) {
        return !NoticeTexts::ofSettings(session.plugin()).warningRules(text, nick).isEmpty();
    });
    SettingsReload reload(session.plugin(), options.session.settingsPath);
    bridge.setEventSink([&reload, &handle](const RoomEvent &event) {
        reload.check();
        handle(event);
    });
    ProcessSignals operatorSignals;
    QEventLoop loop;
    bool started = false;

    QObject::connect(&bridge, &XmppBridge::firstConnected, [&] {
        session.applySettings();
        session.attachProtocol(bridge.protocol());
        handle(hostStep(RoomEvent::Type::Start, currentTimeText()));
        started = true;
    });
    QObject::connect(&bridge, &XmppBridge::startFailed, [&](const QString &reason) {
        console().note(reason, Console::Priority::Error);
        status = ExitStatus::ServerRefused;
        loop.quit();
    });
    QObject::connect(&operatorSignals, &ProcessSignals::stopRequested, [&] { loop.quit(); });
    QObject::connect(&operatorSignals, &ProcessSignals::reloadRequested,
                     [&] { reload.readAgain(); });

    bridge.start();
    loop.exec();

    bridge.stop();
    if (started)
        status = endSession(session, outputs, bridge);
    return status;
}
