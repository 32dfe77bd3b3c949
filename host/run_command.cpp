/*
 * Runs one transcript through a plug-in and turns each way of failing into an exit status. The
 * plug-in is loaded first because its fields are needed to check both the settings file and the
 * transcript. How the events are then read depends on the source: standard input is replayed line
 * by line, a seekable file is read twice, and another input is kept in memory until it is checked.
 * The replay is finished and the output flushed even after bad input, and the library is unloaded
 * last.
 */
#include "host/run_command.h"

#include "host/exit_status.h"
#include "host/input_file.h"
#include "host/line_reader.h"
#include "host/plugin_library.h"
#include "host/replay.h"
#include "host/settings_file.h"
#include "host/transcript_reader.h"

#include <QList>

#include <cstdio>
#include <functional>
#include <unistd.h>

namespace {

constexpr int maxSettingsFileBytes = 1024 * 1024;

// Flushes standard output first, so that where both streams go to one place the message comes
// after the calls already printed.
void report(const QString &message)
{
    std::fflush(stdout);
    std::fprintf(stderr, "%s\n", message.toUtf8().constData());
}

// Gives the form FILE:LINE: MESSAGE, for example "a.jsonl:7: " before the message.
QString located(const QString &file, int line, const QString &message)
{
    return file + QLatin1Char(':') + QString::number(line) + QStringLiteral(": ") + message;
}

// Reads events from `fd` and hands each good one to `handle`; false after reporting the
// first bad line or a read error.
template <typename Handle>
bool readEvents(int fd, const QString &name, const QList<VeskField> &fields,
                std::function<void()> beforeWaiting, Handle handle)
{
    // Reader and line count are made anew on each call, so a second pass over a file numbers its
    // lines like the first.
    LineReader lines(fd, maxTranscriptLineBytes, std::move(beforeWaiting));
    TranscriptReader reader(fields);
    QByteArray line;
    while (lines.readLine(&line)) {
        TranscriptEvent event;
        QString error;
        switch (reader.readLine(line, &event, &error)) {
        case TranscriptReader::Outcome::Event:
            // Called before the next line is read, so events already handled stay handled when a
            // later line turns out bad.
            handle(event);
            break;
        case TranscriptReader::Outcome::Blank:
            break;
        case TranscriptReader::Outcome::Error:
            report(located(name, reader.lineNumber(), error));
            return false;
        }
    }
    // The loop ends both at the end of the input and on a read error; only this test tells them
    // apart.
    if (lines.failed()) {
        report(name + QStringLiteral(": cannot read it: ") + lines.errorString());
        return false;
    }
    return true;
}

} // namespace

int runTranscript(const RunOptions &options)
{
    PluginLibrary library;
    QString error;
    if (!library.load(options.pluginPath, &error)) {
        report(QStringLiteral("vesk-host: ") + error);
        return ExitStatus::PluginRefused;
    }
    VeskPlugin &plugin = *library.plugin();
    // Taken once and used for the settings file and for every pass over the transcript.
    const QList<VeskField> fields = VeskHost::settingsFields(plugin);

    QList<SettingValue> settings;
    if (!options.settingsPath.isEmpty()) {
        QByteArray bytes;
        if (!readSmallFile(options.settingsPath, maxSettingsFileBytes, &bytes, &error)) {
            report(error);
            return ExitStatus::BadInput;
        }
        if (!readSettingsFile(bytes, fields, &settings, &error)) {
            report(options.settingsPath + QStringLiteral(": ") + error);
            return ExitStatus::BadInput;
        }
    }

    // A single dash selects standard input; a file of that name needs a path such as ./- instead.
    const bool fromStdin = options.transcriptPath == QLatin1String("-");
    const QString name = fromStdin ? QStringLiteral("<stdin>") : options.transcriptPath;
    int fd = STDIN_FILENO;
    bool seekable = false;
    if (!fromStdin && !openInputFile(options.transcriptPath, &fd, &seekable, &error)) {
        report(error);
        return ExitStatus::BadInput;
    }

    CallOutput output(options.format, stdout);
    // Given to the line reader only for standard input, where a sender may pause: calls printed so
    // far then need not wait for more input to be seen.
    const auto flushOutput = [&output] { output.flush(); };
    int status = ExitStatus::Replayed;
    {
        // Lives in a block of its own because it refers to the plug-in: it must be gone before the
        // library is unloaded below.
        Replay replay(plugin, output);
        // Comes before any event is read, so the events replayed find these values in place.
        applySettingValues(plugin, settings);
        const auto replayEvent = [&replay](const TranscriptEvent &event) { replay.replay(event); };
        if (fromStdin) {
            // Each line is checked as it arrives and replayed at once.
            if (!readEvents(fd, name, fields, flushOutput, replayEvent))
                status = ExitStatus::BadInput;
        } else if (seekable) {
            // Checked whole first, then read a second time to replay, so that a long
            // transcript needs no more memory than a short one.
            const auto ignore = [](const TranscriptEvent &) {};
            // A first pass that fails replays no event at all, unlike standard input, where the
            // events before the bad line have already run.
            if (!readEvents(fd, name, fields, {}, ignore)) {
                status = ExitStatus::BadInput;
            } else if (::lseek(fd, 0, SEEK_SET) != 0) {
                report(name + QStringLiteral(": cannot read it a second time"));
                status = ExitStatus::BadInput;
            } else if (!readEvents(fd, name, fields, {}, replayEvent)) {
                // The second pass checks again, so a file changed in between can still fail here,
                // after some events were replayed.
                status = ExitStatus::BadInput;
            }
        } else {
            // A pipe can be read once: keep the events until the whole is checked.
            QList<TranscriptEvent> events;
            const auto keep = [&events](const TranscriptEvent &event) { events.append(event); };
            if (readEvents(fd, name, fields, {}, keep)) {
                for (const TranscriptEvent &event : events)
                    replay.replay(event);
            } else {
                status = ExitStatus::BadInput;
            }
        }
        // Standard input was not opened here, so it is left open.
        if (!fromStdin)
            ::close(fd);
        replay.finish();
        output.flush();
        // Left out for JSON output and after bad input. It goes to standard error, apart from the
        // calls.
        if (status == ExitStatus::Replayed && options.format == CallOutput::Format::Text)
            report(QStringLiteral("vesk-host: ") + output.summary(replay.eventsReplayed()));
    }
    library.unload();
    return status;
}
