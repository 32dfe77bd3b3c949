/*
 * Runs an ejabberd node under `erl` and drives it for a test. The setters only change members and
 * rewrite the whole YAML file, which the node is given when it starts; nothing here makes a
 * running node read it again. A start launches the VM with a script that creates the accounts,
 * then waits for the script's "ready" file and for the client port to answer. Commands to a
 * running node go through a second, short-lived Erlang node. The ports are held while the server
 * is stopped and released just before a launch, so a restart finds them again.
 */
#include "tests/host/live/ejabberd_server.h"

#include "tests/host/live/event_wait.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QRandomGenerator>
#include <QTcpSocket>

#include <csignal>
#include <unistd.h>

namespace {

// Bounds each wait by itself, not the whole start: startOnce() may wait this long for the process
// and again for the service, and a first start() makes up to three tries.
constexpr int startTimeoutMs = 20000;
constexpr int controlTimeoutMs = 20000;
const QString erlProgram = QStringLiteral("/usr/bin/erl");

// An Erlang string literal, which YAML reads as the same text.
QString erlangString(const QString &text)
{
    QString quoted = text;
    // Backslashes go first: a"b becomes a\"b. In the other order the backslash added before the
    // quote would itself be doubled, and the quote would end the literal early.
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    quoted.replace(QLatin1Char('"'), QStringLiteral("\\\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// The /utf8 type makes Erlang encode each character as UTF-8; without it a binary keeps only the
// low eight bits of each.
QString erlangBinary(const QString &text)
{
    return QStringLiteral("<<") + erlangString(text) + QStringLiteral("/utf8>>");
}

// Lower-case letters alone need no quoting as an Erlang atom. Nodes connect only when their
// cookies match, so a cookie for each cluster keeps servers of different tests apart.
QString randomCookie()
{
    QString cookie;
    for (int i = 0; i < 24; ++i)
        cookie += QLatin1Char(char('a' + QRandomGenerator::global()->bounded(26)));
    return cookie;
}

} // namespace

// Runs in the child before `erl` does. setsid() makes the child the leader of a new group whose id
// is its own pid, which startOnce() relies on for m_group; the base call adds the signal for the
// parent's end and must stay.
void EjabberdServer::VmProcess::setupChildProcess()
{
    ::setsid();
    EndedWithTests::setupChildProcess();
}

EjabberdServer::EjabberdServer(const QString &address, const EjabberdServer *clusterPeer)
    : m_address(address)
{
    if (clusterPeer) {
        // The peer is read again at each start, so it must outlive this object's use. Its
        // distribution port is not copied here because the peer may still move to another one in
        // its own first start.
        m_clusterPeer = clusterPeer;
        m_peerNode = clusterPeer->nodeName();
        m_cookie = clusterPeer->m_cookie;
    } else {
        m_cookie = randomCookie();
        m_distributionPort = freePort(address);
    }
    m_port = freePort(address);
    // Both folders must exist before the first start: QProcess opens log/erl.out for the output
    // but does not create its folder.
    QDir(m_folder.path()).mkpath(QStringLiteral("log"));
    QDir(m_folder.path()).mkpath(QStringLiteral("db"));
    writeConfig();
}

// Ends the VM at once, without the grace that stop() gives. The body runs before the members are
// destroyed, so the VM is gone before m_folder removes the files it uses.
EjabberdServer::~EjabberdServer() { kill(); }

bool EjabberdServer::requireTls()
{
    const QString key = m_folder.filePath(QStringLiteral("key.pem"));
    if (!makeCertificate(key, &m_error))
        return false;
    // Set only once the certificate has been made: a list that is not empty is what makes
    // listenerConfig() demand STARTTLS.
    m_certificateFiles = QStringList{caFile(), key};
    return writeConfig();
}

void EjabberdServer::restrictRoomCreation(const QString &creator)
{
    m_roomCreator = creator;
    writeConfig();
}

// A rate of 0 or less leaves the shaper out of the listener and the rules alike; the exempt
// accounts are then listed in the acl, but no rule names them.
void EjabberdServer::limitClientRate(int bytesPerSecond, const QStringList &unlimitedJids)
{
    m_clientRate = bytesPerSecond;
    m_unlimitedJids = unlimitedJids;
    writeConfig();
}

void EjabberdServer::setRoomsArchive(bool archive)
{
    m_roomsArchive = archive;
    writeConfig();
}

// The client listener on loopback: STARTTLS required with requireTls()'s certificate, or
// plain connections (no certificate, no STARTTLS); shaped by "c2s_shaper" when limited.
QString EjabberdServer::listenerConfig() const
{
    QString config = QStringLiteral("certfiles:");
    // Gives "certfiles: []" without a certificate; otherwise the key ends its line and each file
    // follows as a list item.
    if (m_certificateFiles.isEmpty())
        config += QStringLiteral(" []\n");
    for (const QString &file : m_certificateFiles)
        config += QStringLiteral("\n  - ") + erlangString(file);
    config += QStringLiteral("\nlisten:\n"
                             "  -\n"
                             "    port: %1\n"
                             "    ip: \"%2\"\n"
                             "    module: ejabberd_c2s\n"
                             "    max_stanza_size: 262144\n")
                  .arg(m_port)
                  .arg(m_address);
    config += m_certificateFiles.isEmpty()
                  ? QStringLiteral("    starttls: false\n")
                  : QStringLiteral("    starttls: true\n    starttls_required: true\n");
    // Indented by four spaces to belong to the listener above, so it must come before the next
    // top-level key.
    if (m_clientRate > 0)
        config += QStringLiteral("    shaper: c2s_shaper\n");
    return config;
}

// Who may do what, and the client connections' rate: the accounts of `unlimitedJids`
// unshaped, every other one read at the rate with a burst of one second's worth.
QString EjabberdServer::accessConfig() const
{
    QString config = QStringLiteral("acl:\n"
                                    "  local:\n"
                                    "    user_regexp: \"\"\n");
    if (!m_roomCreator.isEmpty())
        config += QStringLiteral("  room_creators:\n    user:\n      - ") +
                  erlangString(m_roomCreator) + QLatin1Char('\n');
    if (!m_unlimitedJids.isEmpty())
        config += QStringLiteral("  unlimited:\n    user:\n");
    for (const QString &jid : m_unlimitedJids)
        config += QStringLiteral("      - ") + erlangString(jid) + QLatin1Char('\n');
    // muc_create names room_creators under the same condition that wrote that acl above, so the
    // rule does not point to an undefined one.
    config +=
        QStringLiteral("access_rules:\n"
                       "  c2s:\n"
                       "    allow: all\n"
                       "  muc_create:\n"
                       "    allow: ") +
        (m_roomCreator.isEmpty() ? QStringLiteral("local") : QStringLiteral("room_creators")) +
        QLatin1Char('\n');
    // Both %1 take the one argument: a limit of 1000 writes a rate of 1000 and a burst_size of
    // 1000.
    if (m_clientRate > 0)
        config += QStringLiteral("shaper:\n"
                                 "  client_rate:\n"
                                 "    rate: %1\n"
                                 "    burst_size: %1\n")
                      .arg(m_clientRate);
    config += QStringLiteral("shaper_rules:\n"
                             "  max_user_sessions: 10\n");
    // ejabberd takes the first rule that matches, so the exempt accounts must stand before
    // client_rate, which applies to everyone.
    if (m_clientRate > 0)
        config +=
            QStringLiteral("  c2s_shaper:\n") +
            (m_unlimitedJids.isEmpty() ? QString() : QStringLiteral("    - none: unlimited\n")) +
            QStringLiteral("    - client_rate\n");
    return config;
}

// Builds the whole file from the members each time, so the setters may be called in any order. The
// .arg() belongs to the last literal alone: a % in a path or a JID from the parts before it is
// left as it is.
bool EjabberdServer::writeConfig()
{
    // SCRAM stored passwords; rooms archive (stanza ids) unless told otherwise, and replay
    // 20 messages.
    const QString config =
        QStringLiteral("loglevel: info\n"
                       "hosts:\n"
                       "  - localhost\n") +
        listenerConfig() +
        QStringLiteral("auth_method: internal\n"
                       "auth_password_format: scram\n") +
        accessConfig() +
        QStringLiteral("modules:\n"
                       "  mod_disco: {}\n"
                       "  mod_ping: {}\n"
                       "  mod_roster: {}\n"
                       "  mod_stream_mgmt: {}\n"
                       "  mod_mam: {}\n"
                       "  mod_muc:\n"
                       "    host: conference.localhost\n"
                       "    access:\n"
                       "      - allow\n"
                       "    access_create: muc_create\n"
                       "    access_persistent: muc_create\n"
                       "    access_mam:\n"
                       "      - allow\n"
                       "    history_size: 20\n"
                       "    default_room_options:\n"
                       "      mam: %1\n"
                       "      allow_change_subj: true\n")
            .arg(m_roomsArchive ? QStringLiteral("true") : QStringLiteral("false"));
    QFile file(m_folder.filePath(QStringLiteral("ejabberd.yml")));
    if (!file.open(QIODevice::WriteOnly) || file.write(config.toUtf8()) < 0) {
        m_error = QStringLiteral("cannot write the configuration");
        return false;
    }
    return true;
}

QProcessEnvironment EjabberdServer::environment() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // erl looks in HOME for .erlang and .erlang.cookie; the test's folder keeps the user's own out
    // of the run.
    environment.insert(QStringLiteral("HOME"), m_folder.path());
    environment.insert(QStringLiteral("ERL_LIBS"), QStringLiteral("/usr/lib/x86_64-linux-gnu"));
    environment.insert(QStringLiteral("EJABBERD_CONFIG_PATH"),
                       m_folder.filePath(QStringLiteral("ejabberd.yml")));
    environment.insert(QStringLiteral("EJABBERD_LOG_PATH"),
                       m_folder.filePath(QStringLiteral("log/ejabberd.log")));
    environment.insert(QStringLiteral("ERL_CRASH_DUMP"),
                       m_folder.filePath(QStringLiteral("log/erl_crash.dump")));
    return environment;
}

// Shared by the server and the nodes of control(), which must agree on cookie and port to meet.
// Without epmd a node expects its peers on the port given here, so the nodes of a cluster have the
// same port and differ by address.
QStringList EjabberdServer::nodeArguments(const QString &node) const
{
    QString interface = m_address;
    interface.replace(QLatin1Char('.'), QLatin1Char(','));
    return {QStringLiteral("-name"),
            node,
            QStringLiteral("-setcookie"),
            m_cookie,
            QStringLiteral("-start_epmd"),
            QStringLiteral("false"),
            QStringLiteral("-erl_epmd_port"),
            QString::number(m_distributionPort),
            QStringLiteral("-kernel"),
            QStringLiteral("inet_dist_use_interface"),
            QLatin1Char('{') + interface + QLatin1Char('}'),
            QStringLiteral("-noinput"),
            QStringLiteral("-mnesia"),
            QStringLiteral("dir"),
            erlangString(m_folder.filePath(QStringLiteral("db")))};
}

// Run once ejabberd has started: creates the accounts, then writes what failed (an
// Erlang list, "[]" when nothing did) to the file "ready" that start() waits for, whole:
// written beside it and renamed, so that it is never seen empty.
QString EjabberdServer::startScript() const
{
    QStringList accounts;
    for (const auto &account : m_accounts)
        accounts << QStringLiteral("{%1, %2}")
                        .arg(erlangBinary(account.first), erlangBinary(account.second));
    // {error, exists} is no failure: the accounts are registered at every start, and after a
    // restart the database folder still has them. The three arguments are put in by one .arg()
    // call, so a "%2" inside a name or password is not replaced in turn.
    return QStringLiteral("Failed = [{U, R} || {U, P} <- [%1],"
                          " R <- [ejabberd_auth:try_register(U, <<\"localhost\">>, P)],"
                          " R =/= ok, R =/= {error, exists}],"
                          " file:write_file(%2, io_lib:format(\"~p\", [Failed])),"
                          " file:rename(%2, %3).")
        .arg(accounts.join(QStringLiteral(", ")),
             erlangString(m_folder.filePath(QStringLiteral("ready.part"))),
             erlangString(m_folder.filePath(QStringLiteral("ready"))));
}

// The account is remembered in either case, for the next start. On a stopped server true means
// only that; whether it could be created shows in the result of start(). A running node gets it at
// once.
bool EjabberdServer::addAccount(const QString &user, const QString &password)
{
    m_accounts.append({user, password});
    if (m_process.state() == QProcess::NotRunning)
        return true;
    return control({QStringLiteral("register"), user, domain, password});
}

bool EjabberdServer::control(const QStringList &command)
{
    QProcess tool;
    tool.setProcessEnvironment(environment());
    tool.setProcessChannelMode(QProcess::MergedChannels);
    // Process id and counter give each helper node its own name, such as ctl4242_1 and then
    // ctl4242_2, so that two calls, or two test processes, do not clash.
    static int controlCount = 0;
    const QString controlNode =
        QStringLiteral("ctl%1_%2@").arg(::getpid()).arg(++controlCount) + m_address;
    // The helper shares the server's address and distribution port, so -dist_listen false keeps it
    // from trying to listen there itself. After -extra come plain arguments that erl does not
    // interpret: the node to talk to, then the command.
    tool.start(erlProgram, nodeArguments(controlNode) +
                               QStringList{QStringLiteral("-dist_listen"), QStringLiteral("false"),
                                           QStringLiteral("-hidden"), QStringLiteral("-s"),
                                           QStringLiteral("ejabberd_ctl"), QStringLiteral("-extra"),
                                           nodeName()} +
                               command);
    // waitForFinished() is also false when the program could not be started. After a timeout the
    // destructor of `tool` kills what still runs. The message names only the first word of the
    // command, not arguments such as a password.
    if (!tool.waitForFinished(controlTimeoutMs) || tool.exitCode() != 0) {
        m_error = QStringLiteral("ejabberdctl %1 failed: ").arg(command.value(0)) +
                  QString::fromUtf8(tool.readAll()) + logTail();
        return false;
    }
    return true;
}

bool EjabberdServer::joinCluster()
{
    if (m_peerNode.isEmpty()) {
        m_error = QStringLiteral("no peer to join");
        return false;
    }
    if (!control({QStringLiteral("join_cluster"), m_peerNode}))
        return false;
    // Joining restarts the node's services, its listener among them.
    const bool listening = waitUntil(
        [&] {
            // Each try has a new socket and blocks for 200 ms at most, so waitUntil() gets back to
            // its clock.
            QTcpSocket probe;
            probe.connectToHost(QHostAddress(m_address), static_cast<quint16>(m_port));
            return probe.waitForConnected(200);
        },
        startTimeoutMs);
    if (!listening)
        m_error = QStringLiteral("ejabberd stopped listening after join_cluster: ") + logTail();
    return listening;
}

bool EjabberdServer::start()
{
    // Another program may take a free port between the probe and the start; a first
    // start then moves to others. A restart keeps its ports.
    for (int attempt = 1; !m_started && attempt < 3; ++attempt) {
        if (startOnce())
            return m_started = true;
        m_port = freePort(m_address);
        if (!m_clusterPeer)
            m_distributionPort = freePort(m_address);
        // The client port is part of the configuration, so a new one needs a new file; the
        // distribution port goes on the command line.
        writeConfig();
    }
    return m_started = startOnce();
}

bool EjabberdServer::startOnce()
{
    // The holds must be gone before the VM binds the same ports.
    m_portHold.release();
    m_distributionPortHold.release();
    // Taken at each start, since the peer may have changed its port in its own; the peer must
    // therefore be started first.
    if (m_clusterPeer)
        m_distributionPort = m_clusterPeer->m_distributionPort;
    if (m_port == 0 || m_distributionPort == 0) {
        m_error = QStringLiteral("no free port on ") + m_address;
        return false;
    }
    const QString ready = m_folder.filePath(QStringLiteral("ready"));
    // A file left by an earlier start would end the wait below too soon and pass off its old
    // result as the new one.
    QFile::remove(ready);
    m_process.setProcessEnvironment(environment());
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.setStandardOutputFile(m_folder.filePath(QStringLiteral("log/erl.out")),
                                    QIODevice::Append);
    m_process.start(erlProgram, nodeArguments(nodeName()) +
                                    QStringList{QStringLiteral("-s"), QStringLiteral("ejabberd"),
                                                QStringLiteral("-eval"), startScript()});
    if (!m_process.waitForStarted(startTimeoutMs)) {
        m_error = QStringLiteral("erl did not start: ") + m_process.errorString() +
                  QStringLiteral(" (is ejabberd installed? scripts/bootstrap installs it)");
        return false;
    }
    // The group's id is the VM's pid, because the child called setsid().
    m_group = m_process.processId();
    const bool up = waitUntil(
        [&] {
            // A VM that has ended also ends the wait, rather than using up the timeout; the check
            // of the state below turns it into a failure.
            if (m_process.state() != QProcess::Running)
                return true;
            if (!QFile::exists(ready))
                return false;
            QTcpSocket probe;
            probe.connectToHost(QHostAddress(m_address), static_cast<quint16>(m_port));
            return probe.waitForConnected(200);
        },
        startTimeoutMs);
    QFile failures(ready);
    const QByteArray failed = failures.open(QIODevice::ReadOnly) ? failures.readAll() : "";
    // A missing "ready" file reads as empty, which differs from "[]" and so counts as a failure.
    // listensOn() is needed because the probe would also succeed against another program that had
    // taken the port.
    if (!up || m_process.state() != QProcess::Running || failed != "[]" ||
        !listensOn(m_process.processId(), m_port)) {
        m_error = QStringLiteral("ejabberd is not serving %1:%2 (accounts not created: %3): ")
                      .arg(m_address)
                      .arg(m_port)
                      .arg(QString::fromUtf8(failed)) +
                  logTail();
        kill();
        return false;
    }
    return true;
}

// Up to 1500 bytes from the end of each log; one that cannot be opened is left out.
QString EjabberdServer::logTail() const
{
    QString tail;
    for (const char *name : {"log/ejabberd.log", "log/erl.out"}) {
        QFile log(m_folder.filePath(QLatin1String(name)));
        if (log.open(QIODevice::ReadOnly))
            tail += QLatin1Char('\n') + QString::fromUtf8(log.readAll().right(1500));
    }
    return tail;
}

void EjabberdServer::stop()
{
    // The VM has 8 seconds to end by itself after SIGTERM; killGroup() then removes whatever it
    // leaves behind.
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!m_process.waitForFinished(8000))
            m_process.kill();
    }
    killGroup();
}

void EjabberdServer::kill()
{
    if (m_process.state() != QProcess::NotRunning)
        m_process.kill();
    killGroup();
}

void EjabberdServer::killGroup()
{
    // A negative pid addresses the whole group. The check matters: with 0 the signal would go to
    // the test's own group.
    if (m_group > 0)
        ::kill(-pid_t(m_group), SIGKILL);
    // Forgotten at once, so that a second stop() or kill() cannot hit a group that has since been
    // given the same id.
    m_group = 0;
    m_process.waitForFinished(5000);
    // Only after the VM has ended can its ports be taken. They are held for a restart, so not
    // after a first start that failed, which moves to other ports.
    if (m_started) {
        m_portHold.hold(m_address, m_port);
        m_distributionPortHold.hold(m_address, m_distributionPort);
    }
}
