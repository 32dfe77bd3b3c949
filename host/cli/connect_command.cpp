#include "host/cli/connect_command.h"

#include "host/cli/room_coverage.h"

#include "host/explain/notice_rules.h"
#include "host/io/console.h"
#include "host/io/exit_status.h"
#include "host/io/service_manager.h"
#include "host/live/account_file.h"
#include "host/live/lift_state.h"
#include "host/live/live_output.h"
#include "host/live/process_signals.h"
#include "host/live/xmpp_bridge.h"
#include "host/replay/transcript_recorder.h"
#include "host/session/settings_reload.h"
#include "list_text/room_names.h"

#include <QDir>
#include <QEventLoop>
#include <QSet>
#include <QTimer>

#include <memory>

namespace {

// With `path`, a recording of the session into it, following the session and the
// settings' reloads: null with the exit status BadInput after saying why when the file
// cannot be written.
std::unique_ptr<TranscriptRecorder> startRecording(const QString &path, HostSession &session,
                                                   XmppBridge &bridge, SettingsReload &reload,
                                                   int *status)
{
    if (path.isEmpty())
        return nullptr;
    auto recorder = std::make_unique<TranscriptRecorder>(path, session.plugin(), bridge.protocol());
    QString error;
    if (!recorder->open(&error)) {
        console().report(error);
        *status = ExitStatus::BadInput;
        return nullptr;
    }
    session.addObserver(*recorder);
    reload.setAppliedHandler(
        [recorder = recorder.get()] { recorder->settingsChanged(currentTimeText()); });
    return recorder;
}

// Once the bot has left the rooms: the plug-in told that the messenger quits and
// unloaded, then the summary. The exit status.
int endSession(HostSession &session, SessionOutputs &outputs, XmppBridge &bridge,
               const TranscriptRecorder *recorder)
{
    session.finish(HostSession::Ending::QuitThenUnload, currentTimeText());
    if (outputs.explaining())
        console().flush();
    session.detachProtocol(bridge.protocol());
    const int status = outputs.printEnd(QLatin1String("handled"));
    // The bot went on without it; the recording still lacks what came after the failure.
    if (status == ExitStatus::Success && recorder != nullptr && !recorder->failure().isEmpty())
        return ExitStatus::OutputFailed;
    return status;
}

// The rules behind a notice, by the settings in force when it is sent.
NoticeRules noticeRules(HostSession &session)
{
    return [&session](const QString &text, const QString &nick, bool kick) {
        const NoticeTexts texts = NoticeTexts::ofSettings(session.plugin());
        const QList<GuardRule> rules =
            kick ? texts.kickRules(text, nick) : texts.warningRules(text, nick);
        return rules.isEmpty() ? QString() : guardRuleNames(rules);
    };
}

// What the management room asks of the session: whether the settings guard a room, and
// reading the settings file again.
ManagementHooks managementHooks(HostSession &session, SettingsReload &reload)
{
    ManagementHooks hooks;
    hooks.isGuarded = [&session](const QString &room) {
        const VeskField *field =
            VeskHost::settingsField(session.plugin(), QLatin1String(guardedRoomsKey));
        static GuardedRoomIndex index;
        return field != nullptr && index.lists(field->getText(), room);
    };
    hooks.reload = [&reload] { return reload.readAgain(); };
    return hooks;
}

// The settings are applied early to read the guarded rooms; the first login applies them
// again for the plug-in's start.
void warnAboutRoomCoverage(HostSession &session, const XmppAccount &account)
{
    session.applySettings();
    const QString guarded =
        session.plugin().getPluginPref(QLatin1String(guardedRoomsKey)).getText();
    // The management room is joined unguarded on purpose.
    QStringList rooms = account.rooms;
    rooms.removeAll(account.managementRoom);
    for (const QString &warning : roomCoverageWarnings(rooms, guarded))
        console().note(QStringLiteral("warning: ") + warning);
}

// Tells a service manager that the bot is ready once every room has answered its first
// join, so that starting the service returns when the rooms are guarded; or a while after
// the login when some room keeps silent, since the others are guarded by then. Without a
// service manager it does nothing.
class ServiceReadiness {
public:
    static constexpr int graceMs = 30 * 1000;

    ServiceReadiness(XmppBridge &bridge, const QStringList &rooms)
        : m_waiting(rooms.cbegin(), rooms.cend())
    {
        m_grace.setSingleShot(true);
        m_grace.setInterval(graceMs);
        QObject::connect(&m_grace, &QTimer::timeout, [this] { ready(); });
        QObject::connect(&bridge, &XmppBridge::firstConnected, &m_grace, [this] {
            m_grace.start();
            if (m_waiting.isEmpty())
                ready();
        });
        QObject::connect(&bridge, &XmppBridge::roomAnswered, &m_grace, [this](const QString &room) {
            m_waiting.remove(room);
            if (m_waiting.isEmpty() && m_grace.isActive())
                ready();
        });
    }

    void stopping() { ServiceManager::notify("STOPPING=1"); }

private:
    void ready()
    {
        if (m_told)
            return;
        m_told = true;
        m_grace.stop();
        const QString status =
            m_waiting.isEmpty() ? QStringLiteral("every room has answered the bot's join")
                                : QStringLiteral("%1 room(s) have not answered the bot's join yet")
                                      .arg(m_waiting.size());
        ServiceManager::notify("READY=1\nSTATUS=" + status.toUtf8());
    }

    QSet<QString> m_waiting;
    QTimer m_grace;
    bool m_told = false;
};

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
    warnAboutRoomCoverage(session, account);

    // The bot runs for as long as the operator likes, and its log is rotated as any other.
    SessionOutputs outputs(session, options.session, LogTail::Rotation::Followed);
    // An explanation is printed once its event is done, and at once.
    const auto handle = [&session, &outputs](const RoomEvent &event) {
        session.handle(event);
        if (outputs.explaining())
            console().flush();
    };
    LiveOutput output(session.calls(), console(), account.nick);
    if (account.retraction.when != RetractionSettings::When::Never)
        outputs.setRetractionCounts(
            [&output] { return qMakePair(output.retracted(), output.retractionsRefused()); });
    XmppBridge bridge(account, *lifts, output);
    bridge.setNoticeRules(noticeRules(session));
    SettingsReload reload(session.plugin(), options.session.settingsPath);
    std::unique_ptr<TranscriptRecorder> recorder =
        startRecording(options.recordPath, session, bridge, reload, &status);
    if (status != ExitStatus::Success)
        return status;
    bridge.setEventSink([&reload, &handle](const RoomEvent &event) {
        reload.check();
        handle(event);
    });
    bridge.enableManagement(managementHooks(session, reload));
    ProcessSignals operatorSignals;
    QEventLoop loop;
    bool started = false;
    ServiceReadiness readiness(bridge, account.rooms);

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

    readiness.stopping();
    bridge.stop();
    if (started)
        status = endSession(session, outputs, bridge, recorder.get());
    if (recorder)
        session.removeObserver(*recorder);
    return status;
}
