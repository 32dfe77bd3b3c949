/*
 * Drives the plug-in the way its host would and gathers what it does in response. fire() hands a
 * signal to the host side, the observers set in the constructor append the protocol calls to one
 * shared list, and takeCalls() empties that list. The constructor runs reset() itself, so the
 * protocols are registered and the plug-in is started before a caller's first fire(); after
 * release(), reset() is needed again.
 */
#include "fuzz/plugin_harness.h"

#include "fuzz/violation.h"

#include "harness/host_play.h"
#include "plugin/kestrix_plugin.h"

#include <QDir>
#include <QTemporaryDir>

namespace {

// The folder of this process's log, removed when the process ends normally (one that
// stops on a finding leaves it behind).
const QTemporaryDir &logFolder()
{
    // Created on the first call, so harnesses in one process share a folder.
    static const QTemporaryDir folder(QDir::current().filePath(QStringLiteral("worker-XXXXXX")));
    return folder;
}

} // namespace

// m_log takes its path from m_logFolder, so the header must keep declaring m_logFolder first.
PluginHarness::PluginHarness()
    : m_logFolder(logFolder().path())
    , m_log(QDir(m_logFolder).filePath(QStringLiteral("krx_log.txt")))
{
    if (!logFolder().isValid())
        violation(QStringLiteral("no folder for the log: %1").arg(logFolder().errorString()));
    auto make = [this](const char *id, const char *uid) {
        auto protocol =
            std::make_unique<VeskSimProtocol>(QString::fromLatin1(id), QString::fromLatin1(uid));
        VeskProtocol *self = protocol.get();
        // The observer holds this harness's address, so the harness must not be moved.
        protocol->setObserver([this, self](const VeskProtocolCall &call) {
            m_calls.append({self, call});
        });
        return protocol;
    };
    m_sim = make("sim", "me");
    m_alt = make("alt", "Ola");
    m_late = make("late", "");

    reset();
    fire(m_sim->getPluginId(), QStringLiteral("conference_message_received"),
         HostPlay::messageArgs(m_sim->account(), QStringLiteral("lobby"), QStringLiteral("x"),
                               QStringLiteral("bot.info"), HostPlay::formatRun(10)));
    const QList<RecordedCall> calls = takeCalls();
    if (!calls.isEmpty())
        m_banner = calls.front().call.text;
}

void PluginHarness::reset()
{
    HostPlay::resetPlugin();
    VeskHost::unregisterProtocol(m_late.get());
    VeskHost::registerProtocol(m_sim.get());
    VeskHost::registerProtocol(m_alt.get());
    // Cleared before start(), so calls made during initPlugin() stay for takeCalls().
    m_calls.clear();
    start();
}

void PluginHarness::release()
{
    HostPlay::resetPlugin();
    VeskHost::unregisterProtocol(m_late.get());
    m_calls.clear();
}

void PluginHarness::start()
{
    const QString previous = QDir::currentPath();
    if (!QDir::setCurrent(m_logFolder))
        violation(QStringLiteral("cannot enter the log's folder %1").arg(m_logFolder));
    m_log.restart();
    kestrixPlugin.initPlugin();
    QDir::setCurrent(previous);
}

void PluginHarness::fire(const QString &sourceId, const QString &signal, QList<VeskArg> args)
{
    VeskHost::fire(sourceId, signal, args);
}

QList<RecordedCall> PluginHarness::takeCalls()
{
    QList<RecordedCall> calls;
    calls.swap(m_calls);
    return calls;
}

bool PluginHarness::takeLog(QByteArray *bytes)
{
    *bytes = m_log.takeNew();
    // Whatever was read is handed out even when this is false.
    return m_log.problem().isEmpty();
}
