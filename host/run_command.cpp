#include "run_command.h"

#include "console.h"
#include "exit_status.h"
#include "input_file.h"
#include "plugin_library.h"
#include "replay.h"
#include "settings_file.h"
#include "transcript_stream.h"

#include <QFile>
#include <QList>

#include <cstdio>

namespace {

constexpr int maxSettingsFileBytes = 1024 * 1024;

// Replays every event that `stream` gives; false after reporting a bad line or a read
// error.
bool replayAll(TranscriptStream &stream, Replay &replay)
{
    TranscriptEvent event;
    for (;;) {
        switch (stream.next(&event)) {
        case TranscriptStream::Outcome::Event:
            replay.replay(event);
            break;
        case TranscriptStream::Outcome::End:
            return true;
        case TranscriptStream::Outcome::Error:
            console().report(stream.error());
            return false;
        }
    }
}

// Checks every event that `stream` gives without replaying it; false after reporting a
// bad line or a read error.
bool checkAll(TranscriptStream &stream)
{
    TranscriptEvent event;
    for (;;) {
        switch (stream.next(&event)) {
        case TranscriptStream::Outcome::Event:
            break;
        case TranscriptStream::Outcome::End:
            return true;
        case TranscriptStream::Outcome::Error:
            console().report(stream.error());
            return false;
        }
    }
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
        input.open(stdin, QIODevice::ReadOnly);
    } else {
        input.setFileName(options.transcriptPath);
        if (!openInputFile(input, &error)) {
            console().report(error);
            return ExitStatus::BadInput;
        }
    }

    CallOutput output(options.format, console());
    int status = ExitStatus::Success;
    {
        Replay replay(plugin, output);
        applySettingValues(plugin, settings);
        if (fromStdin) {
            // Each line is checked as it arrives and replayed at once.
            TranscriptStream stream(input, QStringLiteral("<stdin>"), fields,
                                    [] { console().flush(); });
            if (!replayAll(stream, replay))
                status = ExitStatus::BadInput;
        } else if (!input.isSequential()) {
            // Checked whole first, then read a second time to replay, so that a long
            // transcript needs no more memory than a short one.
            TranscriptStream check(input, options.transcriptPath, fields);
            if (!checkAll(check)) {
                status = ExitStatus::BadInput;
            } else if (!input.seek(0)) {
                console().report(options.transcriptPath +
                                 QStringLiteral(": cannot read it a second time"));
                status = ExitStatus::BadInput;
            } else {
                TranscriptStream stream(input, options.transcriptPath, fields);
                if (!replayAll(stream, replay))
                    status = ExitStatus::BadInput;
            }
        } else {
            // A pipe can be read once: keep the events until the whole is checked.
            TranscriptStream stream(input, options.transcriptPath, fields);
            QList<TranscriptEvent> events;
            TranscriptEvent event;
            TranscriptStream::Outcome outcome;
            while ((outcome = stream.next(&event)) == TranscriptStream::Outcome::Event)
                events.append(event);
            if (outcome == TranscriptStream::Outcome::Error) {
                console().report(stream.error());
                status = ExitStatus::BadInput;
            } else {
                for (const TranscriptEvent &kept : events)
                    replay.replay(kept);
            }
        }
        replay.finish();
        if (status == ExitStatus::Success && options.format == CallOutput::Format::Text)
            console().report(QStringLiteral("vesk-host: ") +
                             output.summary(replay.eventsReplayed()));
    }
    library.unload();
    return status;
}
