#include "host/cli/connect_command.h"

#include "host/io/console.h"
#include "host/io/exit_status.h"
#include "host/live/account_file.h"
#include "host/live/lift_state.h"
#include "host/live/live_output.h"
#include "host/live/termination_signals.h"
#include "host/live/xmpp_bridge.h"
#include "host/session/settings_reload.h"

#include <QDir>
#include <QEventLoop>

namespace {

// Reads the account file: the exit status, Success or BadInput after reporting why.
int readAccount(const ConnectOptions &options, XmppAccount *account)
{
    QString error;
    if (!readAccountFile(options.accountPath, account, &error)) {
        console().report(error);
        return ExitStatus::BadInput;
    }
    for (const QString &warning : qAsConst(account->warnings))
        console().note(warning);
    return ExitStatus::Success;
}

QString liftStatePath(const ConnectOptions &options, const XmppAccount &account)
{
    return options.statePath.isEmpty()
               ? QDir(account.folder).filePath(QStringLiteral("kestrix-state.json"))
               : options.statePath;
}

} // namespace

int connectToRooms(const ConnectOptions &options)
{
    HostSession session(options.session.format, console());
    int status = openSession(session, options.session);
    if (status != ExitStatus::Success)
        return status;
    XmppAccount account;
    status = readAccount(options, &account);
    if (status != ExitStatus::Success)
        return status;
    LiftState lifts(liftStatePath(options, account));
    QString error;
    if (!lifts.load(&error)) {
        console().report(error);
        return ExitStatus::BadInput;
    }

    SessionOutputs outputs(session, options.session);
    // An explanation is printed once its event is done, and at once.
    const auto handle = [&session, &outputs](const RoomEvent &event) {
        session.handle(event);
        if (outputs.explaining())
            console().flush();
    };
    LiveOutput output(session.calls(), console(), account.nick);
    XmppBridge bridge(account, lifts, output);
    SettingsReload reload(session.plugin(), options.session.settingsPath);
    bridge.setEventSink([&reload, &handle](const RoomEvent &event) {
        reload.check();
        handle(event);
    });
    TerminationSignals termination;
    QEventLoop loop;
    bool started = false;

    QObject::connect(&bridge, &XmppBridge::firstConnected, [&] {
        session.applySettings();
        session.attachProtocol(bridge.protocol());
        handle(hostStep(RoomEvent::Type::Start, currentTimeText()));
        started = true;
    });
    QObject::connect(&bridge, &XmppBridge::startFailed, [&](const QString &reason) {
        console().note(reason);
        status = ExitStatus::ServerRefused;
        loop.quit();
    });
    QObject::connect(&termination, &TerminationSignals::received, [&] { loop.quit(); });

    bridge.start();
    loop.exec();

    bridge.stop();
    if (started) {
        session.finish(HostSession::Ending::QuitThenUnload, currentTimeText());
        if (outputs.explaining())
            console().flush();
        session.detachProtocol(bridge.protocol());
        outputs.printEnd();
    }
    return status;
}
