/*
 * Replays a transcript under two lists of settings in two processes and reports where the
 * plug-in's actions part. compareTranscript prepares the session and reads B's settings and the
 * transcript, then SecondReplay forks a child that writes tagged records to a pipe. FirstReplay
 * listens to the parent's own replay and pulls B's next record for each explanation, so the two
 * streams pair up by position. The fork has to come before FirstReplay attaches itself and A's
 * settings are applied, since the child inherits the session as it stands. B's end is read last,
 * once the parent's session is finished.
 */
#include "host/cli/compare_command.h"

#include "host/cli/report_file.h"
#include "host/explain/configuration_comparison.h"
#include "host/explain/event_explainer.h"
#include "host/explain/explanation_record.h"
#include "host/explain/html_report.h"
#include "host/io/console.h"
#include "host/io/exit_status.h"
#include "host/replay/transcript_source.h"

#include <QDataStream>
#include <QFile>
#include <QTemporaryDir>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include <sys/wait.h>
#include <unistd.h>

namespace {

// A relative name, so each process means the file in its own working folder.
const char logName[] = "krx_log.txt";

// Each record from the second replay begins with one of these.
enum class Record : quint8 { Explanation = 'E', End = 'F' };

// An errno of 0 is read as EIO, so a failure that set no error is not described as a success.
QString systemError() { return QString::fromLocal8Bit(std::strerror(errno != 0 ? errno : EIO)); }

// What the second replay hands back after its last event.
struct SecondEnd {
    // Stands until the End record replaces it, so an end that was not read cannot pass for a
    // success.
    qint32 status = ExitStatus::OutputFailed;
    QString logProblem;
    QString counts; // its calls' one-line summary
    RunSummary summary;
};

// The child's whole life: replays under `values` in `folder`, writes what happened to
// `descriptor`, and ends without running the parent's clean-ups, which are the parent's.
[[noreturn]] void replayAsSecond(HostSession &session, TranscriptSource &transcript,
                                 const QList<SettingValue> &values, bool withLog, int descriptor,
                                 const QString &folder)
{
    // A parent that stops reading ends it, whatever the parent does with the signal.
    std::signal(SIGPIPE, SIG_DFL);
    // The change of folder comes before the explainer is made and the settings are applied,
    // because the log's name is relative.
    if (::chdir(QFile::encodeName(folder).constData()) != 0 || !transcript.readCopyAlone())
        ::_exit(ExitStatus::OutputFailed);
    // Its own output is the parent's to print; its reasons still reach standard error.
    std::FILE *nowhere = std::fopen("/dev/null", "w");
    // Without /dev/null the output falls back to standard error, which still keeps it out of the
    // parent's standard output.
    Console quiet(nowhere != nullptr ? nowhere : stderr, stderr);
    redirectConsole(&quiet);
    QFile pipe;
    pipe.open(descriptor, QIODevice::WriteOnly);
    QDataStream out(&pipe);
    EventExplainer explainer(session.plugin(), session.calls(), false,
                             QString::fromLatin1(logName));
    explainer.silence();
    explainer.setExplanationListener(
        [&out, withLog](const EventExplanation &explanation) {
            // The tag byte lets the parent tell another explanation from the End record before it
            // reads the rest.
            out << quint8(Record::Explanation);
            writeExplanation(out, explanation, withLog);
        },
        withLog);
    session.addObserver(explainer);
    applySettingValues(session.plugin(), values);
    const int status = transcript.replayInto(session);
    // The parent finishes its session in the same way, and this comes before the End record, so
    // explanations made while unloading are still paired.
    session.finish(HostSession::Ending::Unload);
    session.removeObserver(explainer);
    // SecondReplay::finish reads these fields in this order and with these types; the cast to
    // qint32 matches SecondEnd::status.
    out << quint8(Record::End) << qint32(status) << explainer.logProblem()
        << session.calls().summary(session.eventsHandled());
    writeSummary(out, explainer.summary());
    // The flush is needed because _exit runs no destructors and would drop what QFile still
    // buffers. The exit status tells only whether the records were written; how the replay itself
    // went travels in the End record.
    const bool written = pipe.flush() && out.status() == QDataStream::Ok;
    ::_exit(written ? ExitStatus::Success : ExitStatus::OutputFailed);
}

// The replay under B, in its own process, seen from the parent.
class SecondReplay {
public:
    explicit SecondReplay(const QString &settingsPath)
        : m_name(settingsPath)
    {}
    // Covers the early returns of compareTranscript: a child still running is ended and waited
    // for. This runs before the members are destroyed, so the child is gone when m_folder removes
    // its folder.
    ~SecondReplay() { stop(); }
    SecondReplay(const SecondReplay &) = delete;
    SecondReplay &operator=(const SecondReplay &) = delete;

    // Success, or OutputFailed after saying why.
    int start(HostSession &session, TranscriptSource &transcript, const QList<SettingValue> &values,
              bool withLog);
    // B's explanation of `event`: false, for good, once B is out of step or has ended.
    bool next(const EventDescription &event, EventExplanation *explanation);
    // Reads B's end and waits for it: Success, or OutputFailed after saying why.
    int finish(SecondEnd *end);

private:
    // Closes the pipe, so that a child still writing ends, and waits for it: how it ended.
    QString stop();

    QString m_name;
    QTemporaryDir m_folder;
    // Above 0 only while there is a child to wait for; stop() sets it back to -1.
    pid_t m_pid = -1;
    QFile m_pipe;
    QDataStream m_in;
    // Once false it stays false: after a missing or unexpected record the position in the stream
    // is unknown, so nothing more is read.
    bool m_inStep = true;
};

int SecondReplay::start(HostSession &session, TranscriptSource &transcript,
                        const QList<SettingValue> &values, bool withLog)
{
    int ends[2];
    // Cleared so that an older error is not blamed when the folder is what failed.
    errno = 0;
    if (!m_folder.isValid() || ::pipe(ends) != 0) {
        console().note(QStringLiteral("cannot start the replay under ") + m_name +
                       QStringLiteral(": ") + systemError() +
                       QStringLiteral(" (set TMPDIR for another temporary folder)"));
        return ExitStatus::OutputFailed;
    }
    // Nothing buffered may be written twice, once by each process.
    console().flush();
    std::fflush(nullptr);
    // Each side then closes the end it does not use. If the child kept the reading end, its writes
    // would not raise SIGPIPE after the parent closes; if the parent kept the writing end, it
    // would wait for ever instead of seeing the end of the stream when the child dies.
    m_pid = ::fork();
    if (m_pid == 0) {
        ::close(ends[0]);
        // Does not return, so the child never reaches the parent's code below.
        replayAsSecond(session, transcript, values, withLog, ends[1], m_folder.path());
    }
    ::close(ends[1]);
    if (m_pid < 0) {
        ::close(ends[0]);
        console().note(QStringLiteral("cannot start the replay under ") + m_name +
                       QStringLiteral(": ") + systemError());
        return ExitStatus::OutputFailed;
    }
    // With AutoCloseHandle, closing m_pipe closes the descriptor too, which stop() relies on to
    // end a child that is still writing.
    m_pipe.open(ends[0], QIODevice::ReadOnly, QFileDevice::AutoCloseHandle);
    m_in.setDevice(&m_pipe);
    return ExitStatus::Success;
}

// Blocks until B has written its next record. An End tag here means B explained fewer events than
// A; the tag is used up and the replays count as out of step, so finish() reports a failure.
bool SecondReplay::next(const EventDescription &event, EventExplanation *explanation)
{
    quint8 record = 0;
    if (m_inStep)
        m_in >> record;
    m_inStep = m_inStep && record == quint8(Record::Explanation) &&
               readExplanation(m_in, event, explanation);
    return m_inStep;
}

int SecondReplay::finish(SecondEnd *end)
{
    quint8 record = 0;
    if (m_inStep)
        m_in >> record;
    // An Explanation tag at this point means B explained more events than A, which is also out of
    // step.
    if (m_inStep && record == quint8(Record::End)) {
        m_in >> end->status >> end->logProblem >> end->counts;
        m_inStep = readSummary(m_in, &end->summary);
    } else {
        m_inStep = false;
    }
    // The pipe is closed only after the End record is read. Success takes both a whole record and
    // a child that exited with 0.
    const QString ending = stop();
    if (m_inStep && ending.isEmpty())
        return ExitStatus::Success;
    console().note(QStringLiteral("the replay under ") + m_name +
                   QStringLiteral(" did not come to its end") +
                   (ending.isEmpty() ? QString() : QStringLiteral(": ") + ending));
    return ExitStatus::OutputFailed;
}

// Returns an empty text when the child exited with 0 or there is none to wait for, so the
// destructor's call after finish() does nothing.
QString SecondReplay::stop()
{
    if (m_pid <= 0)
        return QString();
    // Closing comes before waiting: a child blocked on a full pipe would otherwise never end, and
    // neither would the wait.
    m_pipe.close();
    int status = 0;
    // A signal handled by the parent can interrupt the wait, which is then taken up again.
    while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
    }
    m_pid = -1;
    if (WIFSIGNALED(status))
        return QStringLiteral("it was ended by signal ") + QString::number(WTERMSIG(status));
    if (WIFEXITED(status) && WEXITSTATUS(status) != 0)
        return QStringLiteral("it ended with status ") + QString::number(WEXITSTATUS(status));
    return QString();
}

// The replay under A in this process, each event set beside B's as it ends.
class FirstReplay {
public:
    FirstReplay(HostSession &session, const RunOptions &options, SecondReplay &second)
        : m_session(session)
        , m_options(options)
        , m_second(second)
        , m_explainer(session.plugin(), session.calls(), false, QString::fromLatin1(logName))
        , m_comparison(options.session.format, options.session.explain)
    {
        m_explainer.silence();
        // The listener keeps `this`, so the object must stay where it is; hence no copying.
        m_explainer.setExplanationListener(
            [this](const EventExplanation &explanation) { compare(explanation); },
            options.session.explain);
        session.addObserver(m_explainer);
    }
    // compareTranscript declares the session first, so it is still alive here.
    ~FirstReplay() { m_session.removeObserver(m_explainer); }
    FirstReplay(const FirstReplay &) = delete;
    FirstReplay &operator=(const FirstReplay &) = delete;

    // After both replays: the rules compared and the counts, and the summaries when
    // asked. The exit status: Success, or OutputFailed when a log was not its run's whole.
    int printEnd(const SecondEnd &second);
    int writeReport(ReportFile &report, const SecondEnd &second) const;

private:
    void compare(const EventExplanation &a);
    int logProblems(const SecondEnd &second) const;

    HostSession &m_session;
    const RunOptions &m_options;
    SecondReplay &m_second;
    EventExplainer m_explainer;
    ConfigurationComparison m_comparison;
    // Both timelines grow together, one entry for each pair of explanations, and feed the HTML
    // report.
    ActionTimeline m_timelineA;
    ActionTimeline m_timelineB;
};

// Runs inside A's replay, once for each explanation. When B has no matching record, A's
// explanation is left out of the comparison and the timelines, and the replay goes on.
void FirstReplay::compare(const EventExplanation &a)
{
    EventExplanation b;
    if (!m_second.next(a.event, &b))
        return;
    m_timelineA.add(a);
    m_timelineB.add(b);
    const QByteArray shown = m_comparison.compare(a, b);
    if (!shown.isEmpty())
        m_session.calls().writeBlock(shown);
}

int FirstReplay::logProblems(const SecondEnd &second) const
{
    int status = ExitStatus::Success;
    // Both sides are reported even when the first has a problem, and either one makes the status
    // OutputFailed.
    const auto say = [&status](const QString &side, const QString &problem) {
        if (problem.isEmpty())
            return;
        console().note(side + QStringLiteral("the plug-in's log ") + QLatin1String(logName) +
                       QLatin1Char(' ') + problem +
                       QStringLiteral(": the comparison cannot show everything the plug-in "
                                      "did"));
        status = ExitStatus::OutputFailed;
    };
    say(QString(), m_explainer.logProblem());
    say(QStringLiteral("under B, "), second.logProblem);
    return status;
}

// {"summary":...} as {"settings":"a","summary":...}.
QByteArray labelledSummary(const char *side, const QByteArray &summary)
{
    // mid(1) drops the summary's own opening brace. The new text ends with a comma, so the summary
    // must be an object with at least one member.
    return "{\"settings\":\"" + QByteArray(side) + "\"," + summary.mid(1);
}

int FirstReplay::printEnd(const SecondEnd &second)
{
    // An incomplete log does not stop the printing; it only decides the status returned at the
    // end.
    const int status = logProblems(second);
    CallOutput &calls = m_session.calls();
    const RunSummary &a = m_explainer.summary();
    calls.writeBlock(m_comparison.end(a, second.summary));
    // The formats other than text get blocks alone: the counts below are notes for a reader and
    // are not written for them.
    if (calls.format() != CallOutput::Format::Text) {
        if (m_options.session.summary)
            calls.writeBlock(labelledSummary("a", a.json()) +
                             labelledSummary("b", second.summary.json()));
        return status;
    }
    if (!console().flush())
        return status;
    console().note(QStringLiteral("A (") + settingsName(m_options.session.settingsPath) +
                   QStringLiteral("): ") + calls.summary(m_session.eventsHandled()));
    console().note(QStringLiteral("B (") + m_options.comparePath + QStringLiteral("): ") +
                   second.counts);
    console().note(QStringLiteral("events whose actions differ: %1 of %2")
                       .arg(m_comparison.eventsDiffering())
                       .arg(m_comparison.eventsCompared()));
    if (m_options.session.summary) {
        console().note(QStringLiteral("under A:"));
        // chopped(1) takes off the last character, so the summary's text must not be empty.
        console().report(QString::fromUtf8(a.text()).chopped(1));
        console().note(QStringLiteral("under B:"));
        console().report(QString::fromUtf8(second.summary.text()).chopped(1));
    }
    return status;
}

int FirstReplay::writeReport(ReportFile &report, const SecondEnd &second) const
{
    if (!report.wanted())
        return ExitStatus::Success;
    const QString a = QStringLiteral("A: ") + settingsName(m_options.session.settingsPath);
    const QString b = QStringLiteral("B: ") + m_options.comparePath;
    const QStringList facts{sentence(m_session.calls().summary(m_session.eventsHandled())) +
                                QStringLiteral(" under A; ") + second.counts +
                                QStringLiteral(" under B"),
                            QStringLiteral("Events whose actions differ: %1 of %2")
                                .arg(m_comparison.eventsDiffering())
                                .arg(m_comparison.eventsCompared())};
    // The summaries and timelines are passed by address; they belong to this object and to the
    // caller's `second`, which both outlive the call.
    return report.write(htmlReport(
        reportTitle(m_options), facts,
        {{a, &m_explainer.summary(), &m_timelineA}, {b, &second.summary, &m_timelineB}}));
}

} // namespace

int compareTranscript(const RunOptions &options)
{
    HostSession session(options.session.format, console());
    int status = openSession(session, options.session);
    if (status != ExitStatus::Success)
        return status;
    QList<SettingValue> other;
    QString error;
    // B's file is read against the same settings fields as the session's, and before the fork, so
    // a bad file ends the command before any replay.
    if (!readSettingsFileAt(options.comparePath, session.settingsFields(), &other, &error)) {
        console().report(error);
        return ExitStatus::BadInput;
    }
    TranscriptSource transcript(options.transcriptPath, session.settingsFields());
    transcript.readWhole();
    ReportFile report(options.reportPath);
    // The report is opened only if the transcript could be, and the first failure is the status
    // returned.
    if ((status = transcript.open()) != ExitStatus::Success ||
        (status = report.open()) != ExitStatus::Success)
        return status;

    SecondReplay second(options.comparePath);
    if ((status = second.start(session, transcript, other, options.session.explain)) !=
        ExitStatus::Success)
        return status;
    FirstReplay first(session, options, second);
    // Applied with the explainer already attached, in the same order as in the child.
    session.applySettings();
    status = transcript.replayInto(session);
    // Unloading may still produce explanations that need B's records, so it comes before
    // second.finish().
    session.finish(HostSession::Ending::Unload);
    // A replay stopped early (a bad line, output that cannot be written) leaves the second
    // one to end as its pipe closes.
    if (status != ExitStatus::Success)
        return status;
    SecondEnd end;
    if ((status = second.finish(&end)) != ExitStatus::Success)
        return status;
    // B's records arrived whole, but its replay itself failed: that status is returned and no
    // summary or report is made.
    if (end.status != ExitStatus::Success)
        return end.status;
    status = first.printEnd(end);
    // A log that was not whole also keeps the report from being written.
    return status == ExitStatus::Success ? first.writeReport(report, end) : status;
}
