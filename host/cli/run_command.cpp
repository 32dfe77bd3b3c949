/*
 * Runs one replay from loading to unloading: plug-in and settings, transcript, report file,
 * observers, then the settings applied, the replay, the unload, the counts and the page. The first
 * step that fails gives the exit status. The observers and the listener refer to locals of
 * runTranscript(), so the order of the declarations matters as much as that of the calls.
 */
#include "host/cli/run_command.h"

#include "host/cli/compare_command.h"
#include "host/cli/report_file.h"
#include "host/explain/html_report.h"
#include "host/io/console.h"
#include "host/io/exit_status.h"
#include "host/replay/replay_progress.h"
#include "host/replay/transcript_source.h"

#include <memory>

#include <unistd.h>

namespace {

// The progress of the replay as `options` ask for it, following `session`; null for none.
std::unique_ptr<ReplayProgress> progressFor(const RunOptions &options, qint64 events)
{
    // Shown forces the progress even into a pipe; ReplayProgress is still told whether standard
    // error is a terminal.
    const bool terminal = ::isatty(STDERR_FILENO) == 1;
    const bool shown = options.progress == RunOptions::Progress::Auto
                           ? terminal
                           : options.progress == RunOptions::Progress::Shown;
    return shown ? std::make_unique<ReplayProgress>(events, terminal) : nullptr;
}

} // namespace

QString reportTitle(const RunOptions &options)
{
    const QString transcript = options.transcriptPath == QLatin1String("-")
                                   ? QStringLiteral("standard input")
                                   : options.transcriptPath;
    return QStringLiteral("Kestrix guard bot on ") + transcript;
}

QString sentence(QString text)
{
    if (!text.isEmpty())
        text[0] = text.at(0).toUpper();
    return text;
}

QString settingsName(const QString &path)
{
    return path.isEmpty() ? QStringLiteral("the initial settings") : path;
}

int runTranscript(const RunOptions &options)
{
    if (!options.comparePath.isEmpty())
        return compareTranscript(options);
    HostSession session(options.session.format, console());
    int status = openSession(session, options.session);
    if (status != ExitStatus::Success)
        return status;
    TranscriptSource transcript(options.transcriptPath, session.settingsFields());
    status = transcript.open();
    if (status != ExitStatus::Success)
        return status;
    ReportFile report(options.reportPath);
    status = report.open();
    if (status != ExitStatus::Success)
        return status;

    // Declared after the session because its destructor detaches from it.
    SessionOutputs outputs(session, options.session);
    std::unique_ptr<ReplayProgress> progress = progressFor(options, transcript.eventCount());
    if (progress)
        session.addObserver(*progress);

    ActionTimeline timeline;
    // explainer() is null unless the session options ask for explanations, a summary or a report,
    // so a report path needs one of these set.
    if (report.wanted())
        outputs.explainer()->setExplanationListener(
            [&timeline](const EventExplanation &explanation) { timeline.add(explanation); });
    session.applySettings();
    status = transcript.replayInto(session);
    // Done whatever the replay returned, and before the unload, so that the session no longer
    // calls a progress that has finished.
    if (progress) {
        session.removeObserver(*progress);
        progress->finish();
    }
    session.finish(HostSession::Ending::Unload);
    if (status == ExitStatus::Success)
        status = outputs.printEnd();
    // A failed replay or an incomplete log ends here: the report is then not committed, and
    // QSaveFile discards it.
    if (status != ExitStatus::Success || !report.wanted())
        return status;
    const ReportSide side{QStringLiteral("Settings: ") + settingsName(options.session.settingsPath),
                          &outputs.explainer()->summary(), &timeline};
    return report.write(htmlReport(reportTitle(options),
                                   {sentence(session.calls().summary(session.eventsHandled()))},
                                   {side}));
}
