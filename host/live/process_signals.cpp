/*
 * Turns process signals into Qt signals by way of a pipe. onSignal writes a byte, the notifier
 * wakes the event loop, and readPending empties the pipe and emits at most one signal. writeEnd is
 * shared by the whole process, so only one ProcessSignals can be in use at a time.
 */
#include "host/live/process_signals.h"

#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

const int stopSignals[] = {SIGINT, SIGTERM, SIGQUIT, SIGUSR1};

int writeEnd = -1;

// Only calls write, which is allowed inside a signal handler, unlike emitting a Qt signal.
void onSignal(int signal)
{
    const char number = char(signal);
    const ssize_t ignored = ::write(writeEnd, &number, 1);
    (void)ignored;
}

void handle(int signal, void (*handler)(int))
{
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(signal, &action, nullptr);
}

} // namespace

ProcessSignals::ProcessSignals(QObject *parent)
    : QObject(parent)
{
    if (::pipe2(m_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    writeEnd = m_pipe[1];
    m_notifier = new QSocketNotifier(m_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &ProcessSignals::readPending);
    for (const int signal : stopSignals)
        handle(signal, onSignal);
    handle(SIGHUP, onSignal);
}

ProcessSignals::~ProcessSignals()
{
    if (m_pipe[0] < 0)
        return;
    // Default handling returns before the pipe closes, so that no handler writes to a closed
    // descriptor.
    for (const int signal : stopSignals)
        handle(signal, SIG_DFL);
    handle(SIGHUP, SIG_DFL);
    writeEnd = -1;
    delete m_notifier;
    ::close(m_pipe[0]);
    ::close(m_pipe[1]);
}

void ProcessSignals::readPending()
{
    char numbers[16];
    bool stop = false;
    bool reload = false;
    ssize_t count = 0;
    // The pipe is non-blocking, so the loop ends once it is empty; three quick SIGHUPs give one
    // reload.
    while ((count = ::read(m_pipe[0], numbers, sizeof numbers)) > 0) {
        for (ssize_t index = 0; index < count; ++index) {
            if (numbers[index] == char(SIGHUP))
                reload = true;
            else
                stop = true;
        }
    }
    // A stop that came with a reload needs no reload first.
    if (stop)
        emit stopRequested();
    else if (reload)
        emit reloadRequested();
}
