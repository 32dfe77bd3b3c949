#include "host/cli/connect_command.h"

#include "host/io/console.h"
#include "host/io/exit_status.h"
#include "host/live/account_file.h"
#include "host/live/lift_state.h"
#include "host/live/live_output.h"
#include "host/live/process_signals.h"
#include "host/live/xmpp_bridge.h"
#include "host/session/settings_reload.h"

#include <QDir>
#include <QEventLoop>
#include <QThread>

#include <memory>

namespace {

// Reads the account file, then the state file of pending lifts beside it (or where the
// options say): the exit status, Success or BadInput after reporting why.
int readAccount(const ConnectOptions &options, XmppAccount *account,
                std::unique_ptr<LiftState> *lifts)
{
    QString error;
    if (!readAccountFile(options.accountPath, account, &error)) {
        console().report(error);
        return ExitStatus::BadInput;
    }
    for (const QString &warning : qAsConst(account->warnings))
        console().note(warning);
    *lifts = std::make_unique<LiftState>(
        options.statePath.isEmpty()
            ? QDir(account->folder).filePath(QStringLiteral("kestrix-state.json"))
            : options.statePath);
    if (!(*lifts)->load(&error)) {
        console().report(error);
        return ExitStatus::BadInput;
    }
    return ExitStatus::Success;
}

// Once the bot has left the rooms: the plug-in told that the messenger quits and
// unloaded, then the summary. The exit status.
int endSession(HostSession &session, SessionOutputs &outputs, XmppBridge &bridge)
{
    session.finish(HostSession::Ending::QuitThenUnload, currentTimeText());
    if (outputs.explaining())
        console().flush();
    session.detachProtocol(bridge.protocol());
    return outputs.printEnd();
}

// QXmpp reads every stanza with Qt's XML code, which recurses once per nested element:
// some 6,000 levels (78 KB, far below a server's stanza size limit) overflow a thread's
// usual 8 MiB. The bot's thread gets room for the deepest nesting that a stanza as large
// as Prosody allows (256 KiB) can hold, sanitizer builds' larger frames included; only
// the pages it touches take memory.
constexpr uint deepStanzaStackBytes = 1024u * 1024 * 1024;

int guardRooms(const ConnectOptions &options)
{
    HostSession session(options.session.format, console());
    int status = openSession(session, options.session);
    if (status != ExitStatus::Success)
        return status;
    XmppAccount account;
    std::unique_ptr<LiftState> lifts;
    status = readAccount(options, &account, &lifts);
    if (status != ExitStatus::Success)
        return status;

    // The bot runs for as long as the operator likes, and its log is rotated as any other.
    SessionOutputs outputs(session, options.session, LogTail::Rotation::Followed);
    // An explanation is printed once its event is done, and at once.
    const auto handle = [&session, &outputs](const RoomEvent &event) {
        session.handle(event);
        if (outputs.explaining())
            console().flush();
    };
    LiveOutput output(session.calls(), console(), account.nick);
    XmppBridge bridge(account, *lifts, output);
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
        console().note(reason);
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

} // namespace

int connectToRooms(const ConnectOptions &options)
{
    int status = ExitStatus::Success;
    const std::unique_ptr<QThread> bot(
        QThread::create([&options, &status] { status = guardRooms(options); }));
    bot->setStackSize(deepStanzaStackBytes);
    bot->start();
    bot->wait();
    return status;
}
