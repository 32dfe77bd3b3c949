/*
 * Turns a signal into received() on the event loop; the handler and its descriptor are
 * process-wide, so it is built for one instance at a time.
 */
#include "host/live/termination_signals.h"

#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

// A signal handler gets no context, hence a global; -1 while no instance is set up.
int writeEnd = -1;

void onSignal(int)
{
    const char byte = 1;
    const ssize_t ignored = ::write(writeEnd, &byte, 1);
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

TerminationSignals::TerminationSignals(QObject *parent)
    : QObject(parent)
{
    if (::pipe2(m_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    writeEnd = m_pipe[1];
    m_notifier = new QSocketNotifier(m_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] {
        char bytes[16];
        // Empties the non-blocking pipe, so signals that pile up before the loop runs give one
        // received().
        while (::read(m_pipe[0], bytes, sizeof bytes) > 0) {
        }
        emit received();
    });
    handle(SIGINT, onSignal);
    handle(SIGTERM, onSignal);
}

TerminationSignals::~TerminationSignals()
{
    if (m_pipe[0] < 0)
        return;
    // Default actions return before the pipe closes.
    handle(SIGINT, SIG_DFL);
    handle(SIGTERM, SIG_DFL);
    writeEnd = -1;
    delete m_notifier;
    ::close(m_pipe[0]);
    ::close(m_pipe[1]);
}
