#include "host/cli/run_command.h"

#include "host/io/console.h"
#include "host/explain/event_explainer.h"
#include "host/io/exit_status.h"
#include "host/io/input_file.h"
#include "host/session/plugin_library.h"
#include "host/replay/replay.h"
#include "host/session/settings_file.h"
#include "host/io/standard_streams.h"
#include "host/replay/transcript_stream.h"

#include <QFile>
#include <QList>
#include <QTemporaryFile>

#include <cstdio>
#include <functional>
#include <memory>

namespace {

constexpr int maxSettingsFileBytes = 1024 * 1024;

// Reads every event that `stream` gives and replays it through `replay` (followed by
// `explainer` when there is one), or only checks it when `replay` is null; false after
// reporting a bad line or a read error. Stops early, true, once the output cannot be
// written.
bool readAll(TranscriptStream &stream, Replay *replay, EventExplainer *explainer = nullptr)
{
    TranscriptEvent event;
    while (!console().outputFailed()) {
        switch (stream.next(&event)) {
        case TranscriptStream::Outcome::Event:
            if (replay == nullptr)
                break;
            if (explainer != nullptr)
                explainer->beginEvent(describeEvent(event));
            replay->replay(event);
            if (explainer != nullptr)
                explainer->endEvent();
            break;
        case TranscriptStream::Outcome::End:
            return true;
        case TranscriptStream::Outcome::Error:
            console().report(stream.error());
            return false;
        }
    }
    return true;
}

} // namespace

int runTranscript(const RunOptions &options)
{
    PluginLibrary library;
    QString error;
    if (!library.load(options.pluginPath, &error)) {
        console().report(QStringLiteral("vesk-host: ") + error);
        return ExitStatus::PluginRefused;
    }
    VeskPlugin &plugin = *library.plugin();
    const QList<VeskField> fields = VeskHost::settingsFields(plugin);

    QList<SettingValue> settings;
    if (!options.settingsPath.isEmpty()) {
        QByteArray bytes;
        if (!readSmallFile(options.settingsPath, maxSettingsFileBytes, &bytes, &error)) {
            console().report(error);
            return ExitStatus::BadInput;
        }
        if (!readSettingsFile(bytes, fields, &settings, &error)) {
            console().report(options.settingsPath + QStringLiteral(": ") + error);
            return ExitStatus::BadInput;
        }
    }

    const bool fromStdin = options.transcriptPath == QLatin1String("-");
    QFile input;
    if (fromStdin) {
        if (StandardStreams::inputClosed()) {
            console().report(QStringLiteral("vesk-host: standard input is closed: give a "
                                            "transcript file, or '-' with the transcript on "
                                            "standard input"));
            return ExitStatus::BadInput;
        }
        input.open(stdin, QIODevice::ReadOnly);
    } else {
        input.setFileName(options.transcriptPath);
        if (!openInputFile(input, &error)) {
            console().report(error);
            return ExitStatus::BadInput;
        }
    }

    // A file is checked whole before anything is replayed, and what is replayed is the
    // copy of exactly what was checked: the file itself may be appended to or rewritten
    // meanwhile, or be a pipe that can be read once. The copy has no name, so it goes
    // when the program ends however it ends.
    QTemporaryFile copy;
    if (!fromStdin) {
        if (!copy.open() || !QFile::remove(copy.fileName())) {
            console().report(QStringLiteral("vesk-host: cannot make a copy of ") +
                             options.transcriptPath + QStringLiteral(" to replay: ") +
                             copy.errorString());
            return ExitStatus::OutputFailed;
        }
        copy.setAutoRemove(false);
        TranscriptStream check(input, options.transcriptPath, fields);
        check.copyLinesTo(&copy);
        check.checkOnly();
        if (!readAll(check, nullptr))
            return copy.error() == QFileDevice::NoError ? ExitStatus::BadInput
                                                        : ExitStatus::OutputFailed;
        if (!copy.flush() || !copy.seek(0)) {
            console().report(QStringLiteral("vesk-host: cannot keep a copy of ") +
                             options.transcriptPath + QStringLiteral(" to replay: ") +
                             copy.errorString());
            return ExitStatus::OutputFailed;
        }
        input.close();
    }

    CallOutput output(options.format, console());
    int status = ExitStatus::Success;
    {
        Replay replay(plugin, output);
        std::unique_ptr<EventExplainer> explainer;
        if (options.explain || options.summary) {
            explainer = std::make_unique<EventExplainer>(plugin, output, options.explain);
            replay.setStartListener([&explainer] { explainer->pluginStarting(); });
        }
        applySettingValues(plugin, settings);
        // From standard input each line is checked as it arrives and replayed at once,
        // its output handed on before the next line is waited for.
        std::function<void()> beforeWaiting;
        if (fromStdin)
            beforeWaiting = [] { console().flush(); };
        TranscriptStream stream(fromStdin ? static_cast<QIODevice &>(input) : copy,
                                fromStdin ? QStringLiteral("<stdin>") : options.transcriptPath,
                                fields, beforeWaiting);
        if (!fromStdin)
            stream.readChecked();
        if (!readAll(stream, &replay, explainer.get()))
            status = ExitStatus::BadInput;
        else if (console().outputFailed())
            status = ExitStatus::OutputFailed;
        if (explainer)
            explainer->beginEvent(endOfRun());
        replay.finish();
        if (explainer)
            explainer->endEvent();
        const bool textOutput = options.format == CallOutput::Format::Text;
        if (status == ExitStatus::Success && options.summary && !textOutput)
            output.writeBlock(explainer->summary().json());
        if (status == ExitStatus::Success && textOutput) {
            console().report(QStringLiteral("vesk-host: ") +
                             output.summary(replay.eventsReplayed()));
            if (options.summary)
                console().report(QString::fromUtf8(explainer->summary().text()).chopped(1));
        }
        explainer.reset();
    }
    library.unload();
    return status;
}
