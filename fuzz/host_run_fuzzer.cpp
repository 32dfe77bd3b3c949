// Runs `vesk-host run` in-process, through its command line, on a transcript file (and
// a settings file) made of the fuzzer's bytes, and checks what it printed against the
// contract after every input:
// - the exit status is 0 (replayed) or 2 (refused);
// - a refused file prints nothing on standard output and one line on standard error;
// - JSON Lines output is one JSON object per line, naming lines of the transcript in
//   order, and every kick reported names exactly the room, nick, ban time and reason
//   that the stanza sent holds, as a plain XML parser reads it; a stanza reported as no
//   kick is not the kick shape;
// - text output is one line per call, as many as the summary counts;
// - with --explain, every JSON Lines object is an event with its log lines (strings) and
//   its actions, each action one of the calls above (with that event's line) named with
//   a sanction that matches the call and a rule or null; in text every line is an event's
//   heading, one of its log lines or one of its actions, as many actions as calls;
// - with --summary, JSON Lines end with the summary object, whose rule rows count every
//   call once (and, with --explain, whose events are the events explained); the text
//   summary's tables follow the one-line summary on standard error.
//
// The input is the transcript; when it holds the line "--", the bytes before it are the
// settings file. An input of even length is replayed as JSON Lines, of odd length as
// text; half its length, modulo 4, asks for nothing more, --explain, --summary or both.

#include "fuzz/violation.h"

#include "host/cli/commands.h"
#include "host/io/console.h"
#include "host/io/json_values.h"
#include "host/session/kick_stanza_reader.h"

#include "vesk_host.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <simdjson.h>

#include <cstdio>
#include <dlfcn.h>
#include <unistd.h>

namespace {

struct Files {
    QTemporaryDir folder;
    // The folder's absolute path: the run steps into it.
    QString folderPath;
    QString plugin;
    VeskPlugin *pluginObject = nullptr;
    std::FILE *out = std::tmpfile();
    std::FILE *err = std::tmpfile();
};

Files &files()
{
    static Files instance;
    return instance;
}

QByteArray takeAll(std::FILE *stream)
{
    std::fflush(stream);
    std::rewind(stream);
    QByteArray bytes;
    char chunk[16 * 1024];
    size_t count = 0;
    while ((count = std::fread(chunk, 1, sizeof chunk, stream)) > 0)
        bytes.append(chunk, int(count));
    std::rewind(stream);
    if (::ftruncate(fileno(stream), 0) != 0)
        violation(QStringLiteral("cannot empty the captured output"));
    return bytes;
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        violation(QStringLiteral("cannot write %1").arg(path));
}

QString shown(const QString &text)
{
    QString escaped;
    for (const QChar c : text)
        escaped += c.unicode() < 0x20 || c.isSurrogate()
                       ? QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'))
                       : QString(c);
    return escaped;
}

QString text(simdjson::dom::element value)
{
    std::string_view view;
    if (value.get(view) != simdjson::SUCCESS)
        violation(QStringLiteral("a member that should be a string is not"));
    return jsonText(view);
}

// The values of a kick stanza as a plain XML parser reads them, not the host's reader.
KickStanza parsedKick(const QString &xml)
{
    QXmlStreamReader reader(xml);
    KickStanza kick;
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QXmlStreamAttributes attributes = reader.attributes();
        if (reader.name() == QLatin1String("p")) {
            kick.room = attributes.value(QLatin1String("to")).toString();
        } else if (reader.name() == QLatin1String("i")) {
            kick.reason = attributes.value(QLatin1String("rs")).toString();
            kick.seconds = attributes.value(QLatin1String("ex")).toString();
            kick.nick = attributes.value(QLatin1String("i")).toString();
        }
    }
    if (reader.hasError())
        violation(QStringLiteral("a stanza reported as a kick is not XML: %1").arg(shown(xml)));
    return kick;
}

// One call as `run` prints it in JSON Lines: its line within the transcript and not
// before `*previousLine`, and every kick reported as the stanza holds it.
void checkCall(simdjson::dom::object object, qint64 *previousLine, qint64 transcriptLines)
{
    static KickStanzaReader kickReader;
    int64_t number = 0;
    if (object["line"].get(number) != simdjson::SUCCESS || number < *previousLine || number < 1 ||
        number > transcriptLines)
        violation(QStringLiteral("output names line %1 after line %2 of %3")
                      .arg(number)
                      .arg(*previousLine)
                      .arg(transcriptLines));
    *previousLine = number;
    const QString action = text(object["action"]);
    if (action == QLatin1String("message"))
        return;
    if (action != QLatin1String("xml"))
        violation(QStringLiteral("unknown action %1").arg(action));
    const QString xml = text(object["xml"]);
    simdjson::dom::object reported;
    KickStanza read;
    if (object["kick"].get(reported) != simdjson::SUCCESS) {
        if (kickReader.read(xml, &read))
            violation(QStringLiteral("a kick stanza not reported as a kick: %1").arg(shown(xml)));
        return;
    }
    const KickStanza parsed = parsedKick(xml);
    const KickStanza named{text(reported["room"]), text(reported["nick"]),
                           text(reported["seconds"]), text(reported["reason"])};
    if (named.room != parsed.room || named.nick != parsed.nick || named.seconds != parsed.seconds ||
        named.reason != parsed.reason)
        violation(QStringLiteral("kick reported as %1/%2/%3/%4, the stanza says %5")
                      .arg(shown(named.room), shown(named.nick), shown(named.seconds),
                           shown(named.reason), shown(xml)));
}

// An action of an explained event: a call named with a sanction that fits it.
void checkAction(simdjson::dom::object action, qint64 *previousLine, qint64 transcriptLines)
{
    const QString sanction = text(action["sanction"]);
    simdjson::dom::element rule;
    if (action["rule"].get(rule) != simdjson::SUCCESS || !(rule.is_null() || rule.is_string()))
        violation(QStringLiteral("an action's rule is neither a name nor null"));
    checkCall(action, previousLine, transcriptLines);
    const QString kind = text(action["action"]);
    simdjson::dom::object kick;
    const bool isKick = action["kick"].get(kick) == simdjson::SUCCESS;
    const bool fits =
        kind == QLatin1String("message")
            ? (sanction == QLatin1String("reply") || sanction == QLatin1String("warning") ||
               sanction == QLatin1String("message"))
        : !isKick                                     ? sanction == QLatin1String("xml")
        : text(kick["seconds"]) == QLatin1String("0") ? sanction == QLatin1String("kick")
                                                      : sanction == QLatin1String("ban");
    if (!fits)
        violation(QStringLiteral("a %1 call named as a %2").arg(kind, sanction));
}

qint64 count(simdjson::dom::object object, const char *name)
{
    int64_t number = 0;
    if (object[name].get(number) != simdjson::SUCCESS || number < 0)
        violation(QStringLiteral("the summary's %1 is no count").arg(QLatin1String(name)));
    return number;
}

// The final object of --summary: `events` counted, and every call in one rule row.
void checkSummary(simdjson::dom::object object, qint64 events, qint64 calls)
{
    simdjson::dom::object summary;
    simdjson::dom::array rules;
    simdjson::dom::array nicks;
    if (object["summary"].get(summary) != simdjson::SUCCESS ||
        summary["rules"].get(rules) != simdjson::SUCCESS ||
        summary["nicks"].get(nicks) != simdjson::SUCCESS)
        violation(QStringLiteral("the last line is no summary object"));
    if (events >= 0 && count(summary, "events") != events)
        violation(QStringLiteral("the summary counts %1 events of %2 explained")
                      .arg(count(summary, "events"))
                      .arg(events));
    qint64 counted = 0;
    for (simdjson::dom::element element : rules) {
        simdjson::dom::object row;
        simdjson::dom::array bans;
        if (element.get(row) != simdjson::SUCCESS || row["bans"].get(bans) != simdjson::SUCCESS)
            violation(QStringLiteral("a rule row is no object with bans"));
        counted += count(row, "replies") + count(row, "warnings") + count(row, "kicks") +
                   count(row, "other");
        for (simdjson::dom::element ban : bans) {
            simdjson::dom::object length;
            if (ban.get(length) != simdjson::SUCCESS)
                violation(QStringLiteral("a ban length is no object"));
            counted += count(length, "count");
        }
    }
    if (counted != calls)
        violation(QStringLiteral("the rule rows count %1 calls of %2").arg(counted).arg(calls));
}

// An unsent kick: one the plug-in found it could not write as XML. It names its event's
// line and what it would have kicked, and is no call.
void checkUnsent(simdjson::dom::object action, qint64 eventLine)
{
    int64_t number = 0;
    simdjson::dom::object kick;
    if (action["line"].get(number) != simdjson::SUCCESS || number != eventLine ||
        action["kick"].get(kick) != simdjson::SUCCESS)
        violation(
            QStringLiteral("an unsent kick of line %1 without its line or kick").arg(eventLine));
}

// One explained event of JSON Lines output, after `*previousLine`; adds its calls to
// `*calls` and counts it in `*events` unless it is the end.
void checkExplainedEvent(simdjson::dom::object object, qint64 *previousLine, qint64 *events,
                         qint64 *calls, qint64 transcriptLines)
{
    const QString event = text(object["event"]);
    int64_t number = 0;
    const bool hasLine = object["line"].get(number) == simdjson::SUCCESS;
    if (event == QLatin1String("end")
            ? hasLine
            : !hasLine || number < *previousLine || number < 1 || number > transcriptLines)
        violation(QStringLiteral("a %1 event at line %2 after line %3")
                      .arg(event)
                      .arg(number)
                      .arg(*previousLine));
    if (event != QLatin1String("end")) {
        *previousLine = number;
        ++*events;
    }
    simdjson::dom::array log;
    simdjson::dom::array actions;
    if (object["log"].get(log) != simdjson::SUCCESS ||
        object["actions"].get(actions) != simdjson::SUCCESS)
        violation(QStringLiteral("an event without its log and actions"));
    for (simdjson::dom::element entry : log)
        text(entry);
    for (simdjson::dom::element element : actions) {
        simdjson::dom::object action;
        if (element.get(action) != simdjson::SUCCESS)
            violation(QStringLiteral("an action is no object"));
        if (text(action["sanction"]) == QLatin1String("unsent")) {
            checkUnsent(action, *previousLine);
            continue;
        }
        qint64 actionLine = *previousLine;
        checkAction(action, &actionLine, transcriptLines);
        if (event != QLatin1String("end") && actionLine != *previousLine)
            violation(QStringLiteral("an action of line %1 names line %2")
                          .arg(*previousLine)
                          .arg(actionLine));
        ++*calls;
    }
}

void checkJsonLines(const QByteArray &out, qint64 transcriptLines, bool explain, bool summary)
{
    simdjson::dom::parser parser;
    qint64 previousLine = 0;
    qint64 events = 0;
    qint64 calls = 0;
    QList<QByteArray> lines = out.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (int index = 0; index < lines.size(); ++index) {
        const QByteArray &line = lines.at(index);
        simdjson::dom::object object;
        if (parser.parse(line.constData(), size_t(line.size()), true).get(object) !=
            simdjson::SUCCESS)
            violation(QStringLiteral("output line is not a JSON object: %1")
                          .arg(shown(QString::fromUtf8(line))));
        if (summary && index + 1 == lines.size()) {
            checkSummary(object, explain ? events : -1, calls);
            return;
        }
        if (explain) {
            checkExplainedEvent(object, &previousLine, &events, &calls, transcriptLines);
        } else {
            checkCall(object, &previousLine, transcriptLines);
            ++calls;
        }
    }
    if (summary)
        violation(QStringLiteral("no summary object at the end"));
}

void checkText(const QByteArray &out, const QByteArray &err, bool explain, bool summary)
{
    static const QRegularExpression oneLine(QStringLiteral(
        "^vesk-host: events replayed: [0-9]+, replies and warnings written: ([0-9]+), kicks "
        "sent: ([0-9]+)(, other stanzas sent: ([0-9]+))?\n"));
    const QString errText = QString::fromUtf8(err);
    const QRegularExpressionMatch match = oneLine.match(errText);
    if (!match.hasMatch())
        violation(QStringLiteral("no summary but: %1").arg(shown(errText)));
    const QString tables = errText.mid(match.capturedLength());
    if (summary ? !tables.startsWith(QLatin1String("vesk-host: by rule:\n")) ||
                      !tables.contains(QLatin1String("\nvesk-host: by nick:")) ||
                      !tables.endsWith(QLatin1Char('\n'))
                : !tables.isEmpty())
        violation(QStringLiteral("after the one-line summary: %1").arg(shown(tables)));
    const qint64 calls = match.captured(1).toLongLong() + match.captured(2).toLongLong() +
                         match.captured(4).toLongLong();
    const QList<QByteArray> lines = out.split('\n');
    if (!lines.last().isEmpty())
        violation(QStringLiteral("the output does not end with a line feed"));
    if (!explain) {
        if (lines.size() - 1 != calls)
            violation(
                QStringLiteral("%1 output lines for %2 calls").arg(lines.size() - 1).arg(calls));
        for (int index = 0; index + 1 < lines.size(); ++index) {
            if (!lines.at(index).startsWith("line "))
                violation(QStringLiteral("output line %1 is not one call").arg(index + 1));
        }
        return;
    }
    static const QRegularExpression heading(
        QStringLiteral("^(line [0-9]+: |after the last event$)"));
    static const QRegularExpression logLine(QStringLiteral("^  log(, no line end)?: "));
    static const QRegularExpression action(
        QStringLiteral("^  (reply|warning|message|kick|ban|xml) \\([^)]+\\): line [0-9]+: "));
    // A kick the plug-in could not write as XML: explained, but no call.
    static const QRegularExpression unsent(QStringLiteral("^  unsent \\([^)]+\\): line [0-9]+: "));
    qint64 actions = 0;
    for (int index = 0; index + 1 < lines.size(); ++index) {
        const QString line = QString::fromUtf8(lines.at(index));
        if (action.match(line).hasMatch())
            ++actions;
        else if (unsent.match(line).hasMatch())
            continue;
        else if ((index == 0 || !logLine.match(line).hasMatch()) && !heading.match(line).hasMatch())
            violation(QStringLiteral("explained line %1 is no heading, log line or action: %2")
                          .arg(index + 1)
                          .arg(shown(line)));
    }
    if (actions != calls)
        violation(QStringLiteral("%1 actions explained for %2 calls").arg(actions).arg(calls));
}

// The command line of one run: the input is a settings file, "\n--\n" and a transcript,
// or a transcript alone; its size picks the output format, --explain and --summary.
struct FuzzedRun {
    QStringList arguments;
    QByteArray transcript;
    bool jsonl = false;
    bool explain = false;
    bool summary = false;
};

FuzzedRun fuzzedRun(const QByteArray &input, const Files &held)
{
    FuzzedRun run;
    const int size = input.size();
    const int separator = input.startsWith("--\n") ? 0 : input.indexOf("\n--\n");
    run.transcript = input;
    run.arguments = QStringList{QStringLiteral("vesk-host"), QStringLiteral("run"),
                                QStringLiteral("--plugin"), held.plugin};
    if (separator >= 0) {
        const QString settings = QDir(held.folderPath).filePath(QStringLiteral("settings.json"));
        writeFile(settings, input.left(separator));
        run.transcript = input.mid(separator + (separator == 0 ? 3 : 4));
        run.arguments << QStringLiteral("--settings") << settings;
    }
    run.jsonl = size % 2 == 0;
    if (run.jsonl)
        run.arguments << QStringLiteral("--output") << QStringLiteral("jsonl");
    run.explain = (size / 2) % 4 == 1 || (size / 2) % 4 == 3;
    run.summary = (size / 2) % 4 >= 2;
    if (run.explain)
        run.arguments << QStringLiteral("--explain");
    if (run.summary)
        run.arguments << QStringLiteral("--summary");
    const QString transcriptPath =
        QDir(held.folderPath).filePath(QStringLiteral("transcript.jsonl"));
    writeFile(transcriptPath, run.transcript);
    run.arguments << transcriptPath;
    return run;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication application(*argc, *argv);
    Files &held = files();
    if (!held.folder.isValid() || held.out == nullptr || held.err == nullptr)
        violation(QStringLiteral("no place for the fuzzer's files"));
    held.folderPath = QDir(held.folder.path()).absolutePath();
    held.plugin =
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("KestrixPlugin.zqx"));
    // Held loaded for the whole run: each replay's load and unload then only counts, and
    // the plug-in's settings can be reset between inputs.
    void *handle = dlopen(QFile::encodeName(held.plugin).constData(), RTLD_NOW | RTLD_LOCAL);
    const auto pluginHandle =
        handle ? reinterpret_cast<VeskPlugin *(*)()>(dlsym(handle, "get_plugin_handle")) : nullptr;
    held.pluginObject = pluginHandle ? pluginHandle() : nullptr;
    if (held.pluginObject == nullptr)
        violation(QStringLiteral("cannot load %1").arg(held.plugin));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Files &held = files();
    const QByteArray input(reinterpret_cast<const char *>(data), int(size));
    const FuzzedRun run = fuzzedRun(input, held);
    const QByteArray &transcript = run.transcript;
    const bool jsonl = run.jsonl;
    const bool explain = run.explain;
    const bool summary = run.summary;

    // The plug-in writes its log into the current folder: during the run, this process's
    // own folder rather than the one the workers of a parallel run share. Every path
    // handed to the run is absolute; libFuzzer's own relative paths resolve as before.
    const QString previousFolder = QDir::currentPath();
    if (!QDir::setCurrent(held.folderPath))
        violation(QStringLiteral("cannot enter %1").arg(held.folderPath));
    Console captured(held.out, held.err);
    redirectConsole(&captured);
    const int status = runVeskHost(run.arguments);
    redirectConsole(nullptr);
    QDir::setCurrent(previousFolder);
    const QByteArray out = takeAll(held.out);
    const QByteArray err = takeAll(held.err);
    VeskHost::resetSettings(*held.pluginObject);

    if (status == 2) {
        if (!out.isEmpty())
            violation(QStringLiteral("a refused file printed %1 bytes").arg(out.size()));
        if (err.count('\n') != 1 || !err.endsWith('\n'))
            violation(QStringLiteral("a refusal in other than one line: %1")
                          .arg(shown(QString::fromUtf8(err))));
        return 0;
    }
    if (status != 0)
        violation(QStringLiteral("exit status %1: %2").arg(status).arg(QString::fromUtf8(err)));
    if (jsonl) {
        if (!err.isEmpty())
            violation(QStringLiteral("JSON Lines with %1 on standard error")
                          .arg(shown(QString::fromUtf8(err))));
        checkJsonLines(out, transcript.count('\n') + 1, explain, summary);
    } else {
        checkText(out, err, explain, summary);
    }
    return 0;
}
