/*
 * Runs a private Prosody process for a test from a Lua configuration that is generated out of the
 * object's fields into its temporary folder. The setters store their value and rewrite the whole
 * file, so their order among themselves does not matter, but a running process keeps what it read
 * at its launch. start() launches the process and polls its port until the child itself is found
 * listening there. After a stop or a kill m_portHold occupies the port, and startOnce() gives it
 * up just before the next launch. Failures come back as false, with the reason in m_error.
 */
#include "tests/host/live/prosody_server.h"

#include "tests/host/live/event_wait.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QTcpSocket>

#include <unistd.h>

namespace {

// Milliseconds. In startOnce() the launch and the wait for the port each get this much, so one
// failing attempt can last about twice as long.
constexpr int toolTimeoutMs = 15000;

QString luaString(const QString &text)
{
    QString quoted = text;
    // Backslashes are doubled before the quotes are escaped. In the other order the backslash put
    // before a quote would itself be doubled, and the quote would end the Lua string early.
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    quoted.replace(QLatin1Char('"'), QStringLiteral("\\\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

} // namespace

ProsodyServer::ProsodyServer()
{
    // Chosen before writeConfig(), which writes the port into the file. A port of 0 is reported
    // later, by startOnce().
    m_port = freePort();
    QDir(m_folder.path()).mkpath(QStringLiteral("data"));
    QDir(m_folder.path()).mkpath(QStringLiteral("certs"));
    writeConfig();
}

ProsodyServer::~ProsodyServer() { stop(); }

void ProsodyServer::setRoomModules(const QStringList &modules)
{
    m_roomModules = modules;
    writeConfig();
}

void ProsodyServer::setRoomOptions(const QStringList &lines)
{
    m_roomOptions = lines;
    writeConfig();
}

bool ProsodyServer::requireTls()
{
    // m_withTls is set after the certificate exists, so a failure here leaves the configuration
    // file without TLS as it was.
    if (!makeCertificate(m_folder.filePath(QStringLiteral("key.pem")), &m_error))
        return false;
    m_withTls = true;
    return writeConfig();
}

// Builds the file from the fields afresh. The order of the parts matters to Prosody: settings
// above the VirtualHost line are global, those below a Component line belong to that component.
bool ProsodyServer::writeConfig()
{
    const QString folder = m_folder.path();
    QString config;
    // Prosody refuses to run as root unless told otherwise, and tests in a container often run as
    // root.
    if (::geteuid() == 0)
        config += QStringLiteral("run_as_root = true\n");
    // The arg() with four strings fills %1 to %4 in one pass; the arg() after it takes the lowest
    // marker left, %5, for the port.
    config += QStringLiteral("daemonize = false\n"
                             "pidfile = %1\n"
                             "data_path = %2\n"
                             "certificates = %3\n"
                             "log = { { levels = { min = \"info\" }, to = \"file\", "
                             "filename = %4 } }\n"
                             "interfaces = { \"127.0.0.1\" }\n"
                             "c2s_interfaces = { \"127.0.0.1\" }\n"
                             "c2s_ports = { %5 }\n"
                             "s2s_ports = { }\n"
                             "c2s_direct_tls_ports = { }\n"
                             "authentication = \"internal_hashed\"\n"
                             "storage = \"internal\"\n"
                             "allow_unencrypted_plain_auth = false\n")
                  .arg(luaString(folder + QStringLiteral("/prosody.pid")),
                       luaString(folder + QStringLiteral("/data")),
                       luaString(folder + QStringLiteral("/certs")),
                       luaString(folder + QStringLiteral("/prosody.log")))
                  .arg(m_port);
    QStringList modules{QStringLiteral("roster"), QStringLiteral("saslauth"),
                        QStringLiteral("disco"),  QStringLiteral("ping"),
                        QStringLiteral("posix"),  QStringLiteral("smacks")};
    // Without a certificate Prosody would still offer STARTTLS: leave tls out.
    if (m_withTls)
        modules << QStringLiteral("tls");
    if (m_clientRate > 0)
        modules << QStringLiteral("limits");
    // Quoting comes after the last append: a name added later would stand bare in the Lua table
    // and be read as a variable.
    for (QString &module : modules)
        module = luaString(module);
    config += QStringLiteral("modules_enabled = { ") + modules.join(QStringLiteral(", ")) +
              QStringLiteral(" }\n");
    // Encryption can be demanded just where tls is loaded; demanded without it, no client could
    // log in.
    if (m_withTls) {
        config +=
            QStringLiteral("c2s_require_encryption = true\n"
                           "ssl = { certificate = %1, key = %2 }\n")
                .arg(luaString(caFile()), luaString(m_folder.filePath(QStringLiteral("key.pem"))));
    } else {
        config += QStringLiteral("c2s_require_encryption = false\n");
    }
    // A rate of 1000 gives rate = "1000b/s" with a burst of one second. With 0 both the module and
    // this block are left out.
    if (m_clientRate > 0) {
        QStringList jids;
        for (const QString &jid : qAsConst(m_unlimitedJids))
            jids << luaString(jid);
        config += QStringLiteral("limits = { c2s = { rate = \"%1b/s\"; burst = \"1s\" } }\n"
                                 "unlimited_jids = { %2 }\n")
                      .arg(m_clientRate)
                      .arg(jids.join(QStringLiteral(", ")));
    }
    // A global setting, so it stands above VirtualHost. It pairs with restrict_room_creation
    // below, which without an admin would leave nobody able to create a room.
    if (!m_roomCreator.isEmpty())
        config += QStringLiteral("admins = { %1 }\n").arg(luaString(m_roomCreator));
    // Prosody loads s2s by itself, so it has to be disabled by name and not merely left out of the
    // list above.
    config += m_withTls ? QStringLiteral("modules_disabled = { \"s2s\" }\n")
                        : QStringLiteral("modules_disabled = { \"s2s\", \"tls\" }\n");
    config += QStringLiteral("VirtualHost \"localhost\"\n"
                             "Component \"conference.localhost\" \"muc\"\n"
                             "    muc_room_locking = false\n"
                             "    muc_room_default_history_length = 20\n"
                             "    muc_room_default_changesubject = true\n");
    if (!m_roomModules.isEmpty())
        config += QStringLiteral("    modules_enabled = { \"") +
                  m_roomModules.join(QStringLiteral("\", \"")) + QStringLiteral("\" }\n");
    if (!m_roomCreator.isEmpty())
        config += QStringLiteral("    restrict_room_creation = true\n");
    // The lines go in as written, without quoting, so the caller supplies complete Lua
    // assignments.
    for (const QString &line : qAsConst(m_roomOptions))
        config += QStringLiteral("    ") + line + QLatin1Char('\n');
    // WriteOnly truncates, so nothing of a longer earlier configuration stays behind the new one.
    QFile file(m_folder.filePath(QStringLiteral("prosody.cfg.lua")));
    if (!file.open(QIODevice::WriteOnly) || file.write(config.toUtf8()) < 0) {
        m_error = QStringLiteral("cannot write the configuration");
        return false;
    }
    return true;
}

void ProsodyServer::restrictRoomCreation(const QString &creator)
{
    m_roomCreator = creator;
    writeConfig();
}

void ProsodyServer::limitClientRate(int bytesPerSecond, const QStringList &unlimitedJids)
{
    m_clientRate = bytesPerSecond;
    m_unlimitedJids = unlimitedJids;
    writeConfig();
}

bool ProsodyServer::addAccount(const QString &user, const QString &password)
{
    // The tool reads the same configuration file as the server, which puts the account into this
    // object's data folder. The merged channels bring its error output into m_error.
    QProcess tool;
    tool.setProcessChannelMode(QProcess::MergedChannels);
    tool.start(QStringLiteral("prosodyctl"),
               {QStringLiteral("--config"), m_folder.filePath(QStringLiteral("prosody.cfg.lua")),
                QStringLiteral("register"), user, domain, password});
    if (!tool.waitForFinished(toolTimeoutMs) || tool.exitCode() != 0) {
        m_error =
            QStringLiteral("prosodyctl register failed: ") + QString::fromUtf8(tool.readAll());
        return false;
    }
    return true;
}

bool ProsodyServer::start()
{
    // Another program may take the free port between the probe and Prosody's start; a
    // first start then moves to another one. A restart keeps its port.
    for (int attempt = 1; !m_started && attempt < 3; ++attempt) {
        if (startOnce())
            return m_started = true;
        // The port is part of the configuration, so a new one needs a new file. Two attempts run
        // in this loop and a last one after it: at most three ports are tried.
        m_port = freePort();
        writeConfig();
    }
    return m_started = startOnce();
}

bool ProsodyServer::startOnce()
{
    // Must come before the launch, or Prosody could not bind the port held since the last stop.
    m_portHold.release();
    if (m_port == 0) {
        m_error = QStringLiteral("no free port");
        return false;
    }
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.setStandardOutputFile(m_folder.filePath(QStringLiteral("prosody.out")),
                                    QIODevice::Append);
    m_process.start(QStringLiteral("prosody"),
                    {QStringLiteral("--config"),
                     m_folder.filePath(QStringLiteral("prosody.cfg.lua")), QStringLiteral("-F")});
    if (!m_process.waitForStarted(toolTimeoutMs)) {
        m_error = QStringLiteral("prosody did not start: ") + m_process.errorString();
        return false;
    }
    // The wait also ends when the process has died, to save the rest of the time limit, so a true
    // result alone does not mean success.
    const bool listening = waitUntil(
        [this] {
            if (m_process.state() != QProcess::Running)
                return true;
            QTcpSocket probe;
            probe.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(m_port));
            return probe.waitForConnected(200);
        },
        toolTimeoutMs);
    // A connection shows that somebody answers on the port, not who; hence the check of the port
    // against the process id.
    if (!listening || m_process.state() != QProcess::Running ||
        !listensOn(m_process.processId(), m_port)) {
        QFile log(m_folder.filePath(QStringLiteral("prosody.log")));
        log.open(QIODevice::ReadOnly);
        m_error = QStringLiteral("prosody is not listening on port %1: ").arg(m_port) +
                  QString::fromUtf8(log.readAll().right(2000));
        stop();
        return false;
    }
    return true;
}

void ProsodyServer::stop()
{
    // Makes a second stop harmless, such as the destructor's after an explicit one, and leaves the
    // held port held.
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    // Taken after the process has ended, since until then Prosody occupies the port itself. The
    // hold keeps it for a restart.
    m_portHold.hold(QStringLiteral("127.0.0.1"), m_port);
}

void ProsodyServer::kill()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    // Prosody gets no chance to close its streams, so clients see the connection break off without
    // a farewell.
    m_process.kill();
    m_process.waitForFinished(5000);
    m_portHold.hold(QStringLiteral("127.0.0.1"), m_port);
}
