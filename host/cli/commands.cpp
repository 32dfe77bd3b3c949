/*
 * Turns the command line into one command's options and runs that command, ending in an exit
 * status. runVeskHost() checks the standard streams, lets runCommand() pick a handler by the first
 * argument and flushes the output afterwards. A handler declares its options on a CommandLine,
 * calls parse(), reads and checks the values and passes them on; run and connect share some
 * through SessionCommandLine. Options must be added before parse() and read after it. From the
 * parsing helpers -1 means go on, while 0 or more is an exit status to return at once, so Success
 * stops a handler too.
 */
#include "host/cli/commands.h"

#include "host/cli/archive_command.h"
#include "host/cli/check_command.h"
#include "host/cli/connect_command.h"
#include "host/cli/plugin_report.h"
#include "host/cli/run_command.h"
#include "host/io/console.h"
#include "host/io/exit_status.h"
#include "host/io/json_text.h"
#include "host/io/standard_streams.h"
#include "host/session/plugin_library.h"
#include "host/session/settings_file.h"

#include "vesk_host.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>

#include <functional>

namespace {

// Written by hand, since no parser runs for the bare program: a command added to runCommand() is
// listed here only if its line is added as well.
const char overview[] = "Usage: vesk-host COMMAND [options]\n"
                        "\n"
                        "Loads a Vesk plug-in library as the messenger does and plays the\n"
                        "messenger for it.\n"
                        "\n"
                        "Commands:\n"
                        "  info      the plug-in's interface version and identity\n"
                        "  settings  the plug-in's settings page (--json: as a settings file)\n"
                        "  run       replays a transcript of room events through the plug-in\n"
                        "  connect   guards live rooms on an XMPP server with the plug-in\n"
                        "  check     checks an account and its rooms before connect goes live\n"
                        "  archive   writes a room's message archive as a transcript\n"
                        "\n"
                        "'vesk-host COMMAND --help' describes a command and its options.\n";

// An empty command stands for errors found before one is known. With "run" the hint reads "Try
// 'vesk-host run --help'.", with an empty one "Try 'vesk-host --help'." The result is the exit
// status itself, so callers return it directly.
int usageError(const QString &command, const QString &message)
{
    const QString help = command.isEmpty()
                             ? QStringLiteral("vesk-host --help")
                             : QStringLiteral("vesk-host ") + command + QStringLiteral(" --help");
    console().note(message + QStringLiteral("\nTry '") + help + QStringLiteral("'."),
                   Console::Priority::Error);
    return ExitStatus::BadInput;
}

// An option as it is typed: "--settings", "-h".
QString optionName(const QString &name)
{
    return (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
}

// Needs a living QCoreApplication, which applicationDirPath() asks for the program's directory.
QString defaultPluginPath()
{
    return PluginLibrary::defaultPath(QCoreApplication::applicationDirPath());
}

// One command's parser, with --help and (unless the command loads no plug-in) --plugin.
class CommandLine {
public:
    // With None the option --plugin is never registered, so parse() refuses it as unknown, and the
    // command must not ask for pluginPath().
    enum class Plugin { Loaded, None };

    // `operands`: how the command's arguments read in its usage line.
    CommandLine(const QString &command, const QString &description,
                const QString &operands = QString(), Plugin plugin = Plugin::Loaded)
        : m_command(command)
        , m_usage(QStringLiteral("Usage: vesk-host ") + command + QStringLiteral(" [options]") +
                  (operands.isEmpty() ? QString() : QLatin1Char(' ') + operands))
        , m_help({QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Shows this help."))
        , m_plugin(QStringLiteral("plugin"),
                   QStringLiteral("The plug-in library to load (default: KestrixPlugin.zqx "
                                  "next to vesk-host, else in ../lib/kestrix from there)."),
                   QStringLiteral("FILE"))
    {
        m_parser.setApplicationDescription(description);
        // Makes one dash read like two: "-settings" is the option settings and not the short
        // options s, e, t and so on. "-h" still works, because h is one of the help option's
        // names.
        m_parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
        m_parser.addOption(m_help);
        if (plugin == Plugin::Loaded)
            m_parser.addOption(m_plugin);
    }

    // Handlers add their own options through this before parse(); an option the parser does not
    // know by then is a usage error when typed.
    QCommandLineParser &parser() { return m_parser; }
    const QCommandLineParser &parser() const { return m_parser; }

    // Parses `arguments` (program, command, the rest); -1 to go on, else the exit status
    // (help shown or usage error).
    int parse(QStringList arguments, int maxOperands)
    {
        // Qt expects the program name first and skips it, but would count the command as a
        // positional argument: "vesk-host info" would then have one operand and break the limit of
        // 0. The list needs an entry at index 1, which holds because runCommand() has matched the
        // command there. It is a copy, so the caller's list keeps the command.
        arguments.removeAt(1);
        // Qt's process() would end the program by itself on an error, past usageError() and the
        // flush in runVeskHost(); parse() only reports it.
        if (!m_parser.parse(arguments))
            return usageError(m_command, m_parser.errorText());
        // Qt keeps the last of two values without a word; which one was meant is unknown.
        const QStringList given = m_parser.optionNames();
        // optionNames() lists an option once for each use. For "--settings a --settings b" it
        // holds settings twice: at index 0 the search starts at 1 and finds 1, which is greater
        // than 0, so the option is refused. A name used once is not found again, the search gives
        // -1, and the loop goes on.
        for (int index = 0; index < given.size(); ++index) {
            if (given.indexOf(given.at(index), index + 1) > index)
                return usageError(m_command, optionName(given.at(index)) +
                                                 QStringLiteral(" is given more than once"));
        }
        // Asked before the operands are counted, so "run --help a b" shows the help, and before
        // the handler's own checks, so "connect --help" needs no --account.
        if (m_parser.isSet(m_help)) {
            // Qt's own usage line names the program by its full path and not the command.
            QString help = m_parser.helpText();
            // Replaces the text up to the first line break and leaves the break itself, so the
            // description and the option list that Qt wrote follow unchanged.
            help.replace(0, help.indexOf(QLatin1Char('\n')), m_usage);
            console().print((help + m_details).toUtf8());
            return ExitStatus::Success;
        }
        const QStringList operands = m_parser.positionalArguments();
        // The operand at index maxOperands is the first one too many: with a limit of 1, "run a b"
        // complains about b.
        if (operands.size() > maxOperands)
            return usageError(m_command, QStringLiteral("unexpected argument '") +
                                             operands.at(maxOperands) + QLatin1Char('\''));
        return -1;
    }

    QString pluginPath() const
    {
        // The default is looked up only when --plugin was not given; a path that was given is
        // passed on as typed.
        return m_parser.isSet(m_plugin) ? m_parser.value(m_plugin) : defaultPluginPath();
    }

    QStringList operands() const { return m_parser.positionalArguments(); }
    // Printed after the options and arguments in the help.
    void setHelpDetails(const QString &details) { m_details = details; }

private:
    QString m_command;
    // Stays empty unless setHelpDetails() is called, which must happen before parse(), since the
    // help is printed there.
    QString m_details;
    // For run this is "Usage: vesk-host run [options] [TRANSCRIPT | -]"; parse() puts it in place
    // of Qt's first line.
    QString m_usage;
    QCommandLineParser m_parser;
    QCommandLineOption m_help;
    QCommandLineOption m_plugin;
};

// A command that loads the plug-in and prints what `report` makes of it.
int reportCommand(CommandLine &commandLine, const QStringList &arguments,
                  const std::function<QByteArray(const PluginLibrary &)> &report)
{
    // The limit of 0 holds for info and settings alike: neither takes an operand. Options of the
    // command's own must already be on the parser.
    const int parsed = commandLine.parse(arguments, 0);
    if (parsed >= 0)
        return parsed;
    // Has to live until the report is made, because the report reads from the plug-in that this
    // library holds.
    PluginLibrary library;
    QString error;
    // When the library does not load, its reason goes out as a note and no report is printed, so a
    // reader of standard output never gets half of one.
    if (!library.load(commandLine.pluginPath(), &error)) {
        console().note(error, Console::Priority::Error);
        return ExitStatus::PluginRefused;
    }
    console().print(report(library));
    return ExitStatus::Success;
}

int infoCommand(const QStringList &arguments)
{
    CommandLine commandLine(QStringLiteral("info"),
                            QStringLiteral("Loads the plug-in and prints its interface version, "
                                           "name, display name, version, description, author, "
                                           "home page and e-mail."));
    return reportCommand(commandLine, arguments, [](const PluginLibrary &library) {
        return identityReport(library.apiVersion(), *library.plugin());
    });
}

int settingsCommand(const QStringList &arguments)
{
    CommandLine commandLine(QStringLiteral("settings"),
                            QStringLiteral("Prints the plug-in's settings page: every field in "
                                           "registration order with its key, kind, label, "
                                           "initial value and limits or items."));
    const QCommandLineOption json(QStringLiteral("json"),
                                  QStringLiteral("Prints a settings file holding the initial "
                                                 "value of every field instead."));
    // Has to come before reportCommand(), which parses the arguments; added later, --json would be
    // refused as unknown.
    commandLine.parser().addOption(json);
    // The lambda holds json and commandLine by reference. That works because reportCommand() calls
    // it before returning, and only after parse(), which isSet() depends on.
    return reportCommand(commandLine, arguments, [&](const PluginLibrary &library) {
        const QList<VeskField> fields = VeskHost::settingsFields(*library.plugin());
        return commandLine.parser().isSet(json) ? settingsFileText(fields) : settingsReport(fields);
    });
}

// The options that run and connect share, added to a command's parser and read back.
class SessionCommandLine {
public:
    // The help texts of --settings, --explain and --summary for this command; `afterSettings`,
    // options of the command's own, follow --settings in its help.
    SessionCommandLine(CommandLine &commandLine, const QString &settingsHelp,
                       const QString &explainHelp, const QString &summaryHelp,
                       const QList<QCommandLineOption> &afterSettings = {})
        : m_commandLine(commandLine)
        , m_settings(QStringLiteral("settings"), settingsHelp, QStringLiteral("FILE"))
        , m_output(QStringLiteral("output"), QStringLiteral("text (the default) or jsonl."),
                   QStringLiteral("FORMAT"), QStringLiteral("text"))
        , m_explain(QStringLiteral("explain"), explainHelp)
        , m_summary(QStringLiteral("summary"), summaryHelp)
    {
        // The order of adding is the order in the help: --settings, the command's own options,
        // then --output, --explain and --summary. Since the constructor registers them, it must
        // run before parse(), and read() after it.
        commandLine.parser().addOption(m_settings);
        commandLine.parser().addOptions(afterSettings);
        for (const QCommandLineOption &option : {m_output, m_explain, m_summary})
            commandLine.parser().addOption(option);
    }

    // Fills `options` from the parsed command line; -1 when they are right, else the exit
    // status of a usage error.
    int read(const QString &command, SessionOptions *options) const
    {
        // Fills fields as it goes, so after a usage error `options` is partly set and must not be
        // used; the handlers return at once in that case.
        const QCommandLineParser &parser = m_commandLine.parser();
        options->pluginPath = m_commandLine.pluginPath();
        options->settingsPath = parser.value(m_settings);
        options->explain = parser.isSet(m_explain);
        options->summary = parser.isSet(m_summary);
        // An empty value is wrong only if the option was typed, as in "--settings="; when it is
        // left out, the empty path is simply passed on.
        if (parser.isSet(m_settings) && options->settingsPath.isEmpty())
            return usageError(command, QStringLiteral("--settings needs a file name"));
        // Without --output this is the option's default, text, so leaving it out needs no case of
        // its own. The comparison is exact: "JSONL" is refused.
        const QString format = parser.value(m_output);
        if (format == QLatin1String("text"))
            options->format = CallOutput::Format::Text;
        else if (format == QLatin1String("jsonl"))
            options->format = CallOutput::Format::Jsonl;
        else
            return usageError(command, QStringLiteral("--output is text or jsonl, not '") + format +
                                           QLatin1Char('\''));
        return -1;
    }

private:
    // Held by reference, so the CommandLine must outlive this object; the handlers declare it
    // first.
    CommandLine &m_commandLine;
    QCommandLineOption m_settings;
    QCommandLineOption m_output;
    QCommandLineOption m_explain;
    QCommandLineOption m_summary;
};

// The help of `run` after its options: the comparison's and the report's output.
const char runDetails[] =
    "\n"
    "With --compare B.json the transcript is replayed under both settings files, --settings\n"
    "(A) and B, and only what differs is printed: each event whose actions differ, with\n"
    "what A did and what B did under it (\"  A: ...\", \"  B: ...\", \"nothing\" for none),\n"
    "then per rule whose counts differ \"links: 41 kicks \u2192 12 kicks, 29 warnings\". In\n"
    "JSON Lines an event is its members with \"a\" and \"b\", each {\"actions\": [...]} (and\n"
    "\"log\" with --explain); the last object is {\"comparison\": {\"events\", \"differing\",\n"
    "\"rules\": [{\"rule\", \"a\": COUNTS, \"b\": COUNTS}]}}. krx_log.txt holds A's log.\n"
    "\n"
    "--report FILE.html writes a web page with no scripts and no external files: the\n"
    "actions over the transcript by rule, the tables of --summary and the top offenders,\n"
    "both configurations side by side with --compare.\n";

// Reads a FILE option that must not be empty into `path`: -1, or the usage error's status.
int fileOption(const QString &command, const QCommandLineParser &parser,
               const QCommandLineOption &option, QString *path)
{
    *path = parser.value(option);
    // An option left out passes with an empty path, and the caller can tell by that path that it
    // was not given. The message puts two dashes before the first name, which suits options whose
    // first name is a long one, such as compare and report.
    if (parser.isSet(option) && path->isEmpty())
        return usageError(command, QStringLiteral("--") + option.names().constFirst() +
                                       QStringLiteral(" needs a file name"));
    return -1;
}

int runTranscriptCommand(const QStringList &arguments)
{
    const QString command = QStringLiteral("run");
    CommandLine commandLine(command,
                            QStringLiteral("Replays a transcript (JSON Lines of room events) "
                                           "through the plug-in and prints every message and "
                                           "stanza it sends."),
                            QStringLiteral("[TRANSCRIPT | -]"));
    const QCommandLineOption compare(QStringLiteral("compare"),
                                     QStringLiteral("A second settings file: replays under "
                                                    "both and prints only what differs."),
                                     QStringLiteral("FILE"));
    const QCommandLineOption report(QStringLiteral("report"),
                                    QStringLiteral("Writes the run as a web page (HTML) to "
                                                   "FILE."),
                                    QStringLiteral("FILE"));
    // Adds its options to the parser as it is built, --compare and --report among them, so it must
    // stand before parse() although its values are read only later.
    const SessionCommandLine sessionOptions(
        commandLine, QStringLiteral("A settings file (JSON) to apply before the first event."),
        QStringLiteral("Under each event, the plug-in's log lines it produced and the calls it "
                       "caused, each named with its rule."),
        QStringLiteral("At the end, the warnings, kicks and bans per rule and per nick, and how "
                       "each nick's messages fared at the gates."),
        {compare, report});
    const QCommandLineOption progress(
        QStringLiteral("progress"),
        QStringLiteral("Shows the replay's progress on standard error even when that is no "
                       "terminal."));
    const QCommandLineOption noProgress(
        QStringLiteral("no-progress"),
        QStringLiteral("Shows no progress, even on a terminal (the default shows it there "
                       "once a replay takes more than a few seconds)."));
    // Added after the shared options, so the two come last in the help.
    commandLine.parser().addOptions({progress, noProgress});
    // Only describes the operand for the help. The limit of one is set in the call to parse(), and
    // a missing operand becomes "-" further down.
    commandLine.parser().addPositionalArgument(
        QStringLiteral("transcript"),
        QStringLiteral("The transcript file; '-' or nothing reads standard input."));
    // The text holds an arrow outside ASCII, so it is decoded as UTF-8.
    commandLine.setHelpDetails(QString::fromUtf8(runDetails));
    int parsed = commandLine.parse(arguments, 1);
    if (parsed >= 0)
        return parsed;

    RunOptions options;
    // From here each step runs only while the status is still -1, so the first wrong option is the
    // one reported and the later ones are not looked at.
    parsed = sessionOptions.read(command, &options.session);
    if (parsed < 0)
        parsed = fileOption(command, commandLine.parser(), compare, &options.comparePath);
    if (parsed < 0)
        parsed = fileOption(command, commandLine.parser(), report, &options.reportPath);
    if (parsed >= 0)
        return parsed;
    // Has to come before the choice below, where --progress is tested first and would otherwise
    // win without a word.
    if (commandLine.parser().isSet(progress) && commandLine.parser().isSet(noProgress))
        return usageError(command, QStringLiteral("--progress and --no-progress cannot stand "
                                                  "together"));
    // With neither flag, options.progress keeps the value RunOptions starts with.
    if (commandLine.parser().isSet(progress))
        options.progress = RunOptions::Progress::Shown;
    else if (commandLine.parser().isSet(noProgress))
        options.progress = RunOptions::Progress::Hidden;
    // The path given to --report is what turns the report on for the session too, so this must
    // follow the reading of reportPath.
    options.session.report = !options.reportPath.isEmpty();
    const QStringList operands = commandLine.operands();
    // No operand and "-" come out the same, which leaves runTranscript() one spelling of standard
    // input to deal with.
    options.transcriptPath = operands.isEmpty() ? QStringLiteral("-") : operands.first();
    return runTranscript(options);
}

// The state file of pending lifts, as connect and check take it.
QCommandLineOption stateFileOption()
{
    // Defined once so that the option's name and default text cannot drift apart between the two
    // commands. Each command keeps the object it gets and asks the parser for the value with it.
    return QCommandLineOption(QStringLiteral("state"),
                              QStringLiteral("The file of pending ban lifts (default: "
                                             "kestrix-state.json beside the account file)."),
                              QStringLiteral("FILE"));
}

int connectCommand(const QStringList &arguments)
{
    const QString command = QStringLiteral("connect");
    CommandLine commandLine(command,
                            QStringLiteral("Logs in to an XMPP server as the bot's account, "
                                           "joins its rooms and guards them with the plug-in "
                                           "until SIGINT, SIGTERM, SIGQUIT or SIGUSR1; SIGHUP "
                                           "reads the settings file again."));
    const QCommandLineOption account(QStringLiteral("account"),
                                     QStringLiteral("The account file (JSON): jid, "
                                                    "password_file, rooms, ..."),
                                     QStringLiteral("FILE"));
    const QCommandLineOption state = stateFileOption();
    const QCommandLineOption record(QStringLiteral("record"),
                                    QStringLiteral("Records every room event the plug-in is "
                                                   "handed into FILE as a transcript, which "
                                                   "'vesk-host run' replays."),
                                    QStringLiteral("FILE"));
    // Added before the shared options, so the help shows --account after --help and --plugin and
    // ahead of --settings, with --state and --record following that.
    commandLine.parser().addOption(account);
    const SessionCommandLine sessionOptions(
        commandLine, QStringLiteral("A settings file (JSON), read again whenever it changes."),
        QStringLiteral("Each event as it arrives, with the plug-in's log lines it produced and "
                       "the calls it caused, each named with its rule."),
        QStringLiteral("When the bot ends, the warnings, kicks and bans per rule and per nick, "
                       "and how each nick's messages fared at the gates."),
        {state, record});
    int parsed = commandLine.parse(arguments, 0);
    if (parsed >= 0)
        return parsed;

    ConnectOptions options;
    options.accountPath = commandLine.parser().value(account);
    options.statePath = commandLine.parser().value(state);
    options.recordPath = commandLine.parser().value(record);
    // Catches a missing --account and an empty one such as "--account=" alike, since the value is
    // empty in both cases.
    if (options.accountPath.isEmpty())
        return usageError(command, QStringLiteral("--account FILE is required"));
    // Here the two cases differ: left out, the empty path stands for the default file beside the
    // account file, so only a typed --state without a name is wrong.
    if (commandLine.parser().isSet(state) && options.statePath.isEmpty())
        return usageError(command, QStringLiteral("--state needs a file name"));
    if (commandLine.parser().isSet(record) && options.recordPath.isEmpty())
        return usageError(command, QStringLiteral("--record needs a file name"));
    // Read after the checks above, so a missing --account is reported ahead of a wrong --output.
    parsed = sessionOptions.read(command, &options.session);
    if (parsed >= 0)
        return parsed;
    return connectToRooms(options);
}

int checkCommand(const QStringList &arguments)
{
    const QString command = QStringLiteral("check");
    CommandLine commandLine(
        command, QStringLiteral("Reads the files as connect does, logs in, joins each room and "
                                "reports the bot's role, affiliation and what it could do "
                                "there, then leaves. Exit status 0 when everything needed is "
                                "in place, 5 when something is missing."));
    const QCommandLineOption account(QStringLiteral("account"),
                                     QStringLiteral("The account file (JSON), as for connect."),
                                     QStringLiteral("FILE"));
    // Declared here and not through SessionCommandLine, so check refuses --output, --explain and
    // --summary as unknown options.
    const QCommandLineOption settings(QStringLiteral("settings"),
                                      QStringLiteral("The settings file (JSON) connect is to "
                                                     "use."),
                                      QStringLiteral("FILE"));
    const QCommandLineOption state = stateFileOption();
    commandLine.parser().addOptions({account, settings, state});
    const int parsed = commandLine.parse(arguments, 0);
    if (parsed >= 0)
        return parsed;
    CheckOptions options;
    // Only the two paths are filled in; the other fields of the session options keep the values
    // they start with.
    options.session.pluginPath = commandLine.pluginPath();
    options.session.settingsPath = commandLine.parser().value(settings);
    options.accountPath = commandLine.parser().value(account);
    options.statePath = commandLine.parser().value(state);
    if (options.accountPath.isEmpty())
        return usageError(command, QStringLiteral("--account FILE is required"));
    // An empty value passes when the option was left out and fails when it was typed. --settings
    // is tested first, so it is the one named when both are empty. The loop uses pointers so as
    // not to copy the options.
    for (const QCommandLineOption *file : {&settings, &state}) {
        if (commandLine.parser().isSet(*file) && commandLine.parser().value(*file).isEmpty())
            return usageError(command, optionName(file->names().first()) +
                                           QStringLiteral(" needs a file name"));
    }
    return checkAccount(options);
}

// --since or --until into `time`; -1 when it is right (or not given), else the exit
// status of a usage error.
int readTimeOption(const QCommandLineParser &parser, const QCommandLineOption &option,
                   QDateTime *time)
{
    // Leaves *time as it was. archiveCommand() passes in an invalid QDateTime, which
    // fetchArchive() takes as no limit on that side.
    if (!parser.isSet(option))
        return -1;
    const QString value = parser.value(option);
    // An empty value such as "--since=" needs no test of its own: it is no UTC time, so it is
    // refused like any other wrong text.
    if (readUtcTime(value, time))
        return -1;
    return usageError(QStringLiteral("archive"),
                      optionName(option.names().first()) +
                          QStringLiteral(" takes a UTC time in ISO 8601, such as "
                                         "2026-05-04T18:02:11Z or 2026-05-04, not ") +
                          quoted(value));
}

int archiveCommand(const QStringList &arguments)
{
    const QString command = QStringLiteral("archive");
    CommandLine commandLine(command,
                            QStringLiteral("Logs in to an XMPP server as the bot's account and "
                                           "writes a room's message archive to standard output "
                                           "as a transcript for 'vesk-host run', with joins for "
                                           "the people whose rights the room shows now."),
                            QString(), CommandLine::Plugin::None);
    const QCommandLineOption account(QStringLiteral("account"),
                                     QStringLiteral("The account file (JSON), as connect takes "
                                                    "it."),
                                     QStringLiteral("FILE"));
    const QCommandLineOption room(QStringLiteral("room"), QStringLiteral("The room's JID."),
                                  QStringLiteral("JID"));
    const QCommandLineOption since(QStringLiteral("since"),
                                   QStringLiteral("Only messages from this UTC time on "
                                                  "(ISO 8601: 2026-05-04T18:02:11Z, or a date)."),
                                   QStringLiteral("TIME"));
    const QCommandLineOption until(QStringLiteral("until"),
                                   QStringLiteral("Only messages up to this UTC time."),
                                   QStringLiteral("TIME"));
    // There is no SessionCommandLine here: the archive is written without the plug-in, so
    // --settings, --output and the rest are unknown to this command.
    commandLine.parser().addOptions({account, room, since, until});
    int parsed = commandLine.parse(arguments, 0);
    if (parsed >= 0)
        return parsed;

    ArchiveOptions options;
    options.accountPath = commandLine.parser().value(account);
    options.room = commandLine.parser().value(room);
    if (options.accountPath.isEmpty())
        return usageError(command, QStringLiteral("--account FILE is required"));
    if (options.room.isEmpty())
        return usageError(command, QStringLiteral("--room JID is required"));
    if (!options.room.contains(QLatin1Char('@')) || options.room.contains(QLatin1Char('/')))
        return usageError(command, QStringLiteral("--room takes a room's bare JID, "
                                                  "room@conference.example.org, not ") +
                                       quoted(options.room));
    // --until is read only if --since was right or left out, so one message names one wrong
    // option.
    parsed = readTimeOption(commandLine.parser(), since, &options.since);
    if (parsed < 0)
        parsed = readTimeOption(commandLine.parser(), until, &options.until);
    if (parsed >= 0)
        return parsed;
    // A limit left out is invalid and skips the test, and equal times pass. A date alone stands
    // for its midnight, so "--since 2026-05-04T18:02:11Z --until 2026-05-04" is refused: the end
    // lies some 18 hours before the start.
    if (options.since.isValid() && options.until.isValid() && options.since > options.until)
        return usageError(command, QStringLiteral("--since comes after --until"));
    return fetchArchive(options);
}

int runCommand(const QStringList &arguments)
{
    // value(1) gives an empty string when nothing follows the program name, where at(1) would be
    // out of range; the empty command is answered further down.
    const QString command = arguments.value(1);
    // Names are compared exactly, so "Info" ends as an unknown command. The handlers get the whole
    // list, command included, because parse() takes the command out itself.
    if (command == QLatin1String("info"))
        return infoCommand(arguments);
    if (command == QLatin1String("settings"))
        return settingsCommand(arguments);
    if (command == QLatin1String("run"))
        return runTranscriptCommand(arguments);
    if (command == QLatin1String("connect"))
        return connectCommand(arguments);
    if (command == QLatin1String("check"))
        return checkCommand(arguments);
    if (command == QLatin1String("archive"))
        return archiveCommand(arguments);
    // Only help asked of the bare program lands here; "run --help" has already gone to its handler
    // and is answered by that command's parser.
    if (command == QLatin1String("--help") || command == QLatin1String("-h")) {
        console().print(overview);
        return ExitStatus::Success;
    }
    // Has to precede the last line, which would otherwise complain of an unknown command with an
    // empty name.
    if (command.isEmpty())
        return usageError(QString(), QStringLiteral("no command given"));
    // Which options exist depends on the command, so "--plugin FILE info" cannot be parsed and
    // gets a message about the order instead.
    if (command.startsWith(QLatin1Char('-')))
        return usageError(QString(), QStringLiteral("unknown option '") + command +
                                         QStringLiteral("': a command comes first"));
    return usageError(QString(), QStringLiteral("unknown command '") + command + QLatin1Char('\''));
}

} // namespace

int runVeskHost(const QStringList &arguments)
{
    // Set before the first note can be written, so that the messages from here on are marked
    // alike.
    console().markPriorities(StandardStreams::errorsGoToJournal());
    if (StandardStreams::errorsClosed())
        console().failReports();
    // Tested before a command is run, so that one whose output would go nowhere does not log in,
    // join rooms or replay a transcript first.
    if (StandardStreams::outputClosed()) {
        console().note(QStringLiteral("cannot write the output: standard output is closed"),
                       Console::Priority::Error);
        return ExitStatus::OutputFailed;
    }
    const int status = runCommand(arguments);
    // Output may still be waiting in the console, so a failed write can come to light as late as
    // this. A failure of the command itself is kept: NotReady from check stays NotReady, while
    // Success becomes OutputFailed.
    if (!console().flush()) {
        console().note(QStringLiteral("cannot write the output: ") + console().outputError(),
                       Console::Priority::Error);
        return status == ExitStatus::Success ? ExitStatus::OutputFailed : status;
    }
    // Standard error carries the summary's tables and every reason: nowhere left to say so.
    if (console().reportsLost() && status == ExitStatus::Success)
        return ExitStatus::OutputFailed;
    // A failure is passed on even when its reason could not be written, since its status says more
    // than OutputFailed would.
    return status;
}
