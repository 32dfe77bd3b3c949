// vesk-host's standard output and standard error. Everything the program prints goes
// through one Console, so that a message on standard error never overtakes output
// written before it, and a write that fails is noticed rather than lost.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdio>

// What every line the program says of its own begins with.
inline constexpr char programPrefix[] = "vesk-host: ";

class Console {
public:
    // How much a line on standard error matters, as a service manager's journal ranks it
    // (syslog's levels).
    enum class Priority { Error = 3, Warning = 4, Info = 6 };

    // Nothing buffered is written unless flush() or report() is called.
    Console(std::FILE *output, std::FILE *errors);
    Console(const Console &) = delete;
    Console &operator=(const Console &) = delete;

    // Buffers `bytes` for the output; a large buffer is handed on at once.
    void print(const QByteArray &bytes);
    // Hands the buffered output to its stream. False when it, or any earlier output,
    // could not be written.
    bool flush();
    // Flushes the output, then writes `message` and a line feed to standard error.
    void report(const QString &message, Priority priority = Priority::Info);
    // The same, after the program's name: "vesk-host: MESSAGE". A message that begins
    // with "warning: " is a warning whatever `priority` says.
    void note(const QString &message, Priority priority = Priority::Info);

    // From now on every line written to standard error begins with its priority as the
    // journal reads it ("<3>", "<4>", "<6>"), a message of several lines on each.
    void markPriorities(bool mark) { m_markPriorities = mark; }

    // Shows `line` on standard error as a progress report: `inPlace` (a terminal) over
    // the one shown before, cleared before the next report; else as a line of its own.
    // A progress line that cannot be written is no lost report.
    void showProgress(const QByteArray &line, bool inPlace);
    // Takes the progress line shown in place off the terminal.
    void clearProgress();

    // Whether something reported could not be written to standard error.
    bool reportsLost() const { return m_errorsLost; }
    // Every report is lost from now on, for a standard error that was closed when the
    // program started.
    void failReports() { m_reportsFail = true; }
    // Whether some output could not be written, and why.
    bool outputFailed() const { return !m_outputError.isEmpty(); }
    QString outputError() const { return m_outputError; }
    // Marks the output as lost before anything is written, for a standard output that
    // was closed when the program started.
    void failOutput(const QString &reason);

private:
    std::FILE *m_output;
    std::FILE *m_errors;
    QByteArray m_buffer;
    QString m_outputError;
    bool m_errorsLost = false;
    bool m_reportsFail = false;
    bool m_progressShown = false; // a progress line stands in place, without a line feed
    bool m_markPriorities = false;
};

// The program's own console: standard output and standard error, unless redirected.
Console &console();

// From now on console() is `redirected` (null: the program's own again), for running
// commands in-process and reading back what they print.
void redirectConsole(Console *redirected);
