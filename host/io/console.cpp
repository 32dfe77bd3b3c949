/*
 * Collects output in a buffer and writes reports and progress lines to a second stream. report()
 * flushes the buffer first, which keeps the two streams in order. The first output failure is
 * remembered, and from then on flush() discards what was buffered and returns false.
 */
#include "host/io/console.h"

#include <cerrno>
#include <cstring>

namespace {

constexpr int flushBytes = 64 * 1024;

Console *redirectedConsole = nullptr;

} // namespace

Console::Console(std::FILE *output, std::FILE *errors)
    : m_output(output)
    , m_errors(errors)
{}

void Console::print(const QByteArray &bytes)
{
    m_buffer.append(bytes);
    if (m_buffer.size() >= flushBytes)
        flush();
}

bool Console::flush()
{
    if (outputFailed()) {
        m_buffer.clear();
        return false;
    }
    // Cleared so that an older error is not taken for the reason; if the failed write sets none,
    // EIO stands in.
    errno = 0;
    const size_t size = static_cast<size_t>(m_buffer.size());
    const bool written =
        (size == 0 || std::fwrite(m_buffer.constData(), 1, size, m_output) == size) &&
        std::fflush(m_output) == 0;
    m_buffer.clear();
    if (!written)
        failOutput(QString::fromLocal8Bit(std::strerror(errno != 0 ? errno : EIO)));
    return written;
}

void Console::report(const QString &message, Priority priority)
{
    flush();
    clearProgress();
    QByteArray line = message.toUtf8() + '\n';
    if (m_markPriorities) {
        const QByteArray mark = '<' + QByteArray::number(static_cast<int>(priority)) + '>';
        // With priority 4, "a\nb\n" becomes "a\n<4>b\n<4>"; the mark after the last line feed is
        // then cut off and one is put in front.
        line.replace('\n', '\n' + mark);
        line.chop(mark.size());
        line.prepend(mark);
    }
    const size_t size = static_cast<size_t>(line.size());
    if (m_reportsFail || std::fwrite(line.constData(), 1, size, m_errors) != size ||
        std::fflush(m_errors) != 0)
        m_errorsLost = true;
}

void Console::showProgress(const QByteArray &line, bool inPlace)
{
    if (m_reportsFail)
        return;
    // "\r" to the line's start, ESC [ K erases what a longer line left to the right.
    const QByteArray shown = inPlace ? "\r" + line + "\x1b[K" : line + '\n';
    std::fwrite(shown.constData(), 1, size_t(shown.size()), m_errors);
    std::fflush(m_errors);
    m_progressShown = inPlace;
}

void Console::clearProgress()
{
    if (!m_progressShown)
        return;
    m_progressShown = false;
    std::fputs("\r\x1b[K", m_errors);
    std::fflush(m_errors);
}

void Console::note(const QString &message, Priority priority)
{
    if (message.startsWith(QLatin1String("warning: ")))
        priority = Priority::Warning;
    report(QLatin1String(programPrefix) + message, priority);
}

void Console::failOutput(const QString &reason)
{
    // The first reason is kept. It doubles as the failure flag, so an empty one would not mark the
    // output as failed.
    if (m_outputError.isEmpty())
        m_outputError = reason;
    m_buffer.clear();
}

Console &console()
{
    static Console programConsole(stdout, stderr);
    return redirectedConsole != nullptr ? *redirectedConsole : programConsole;
}

// The pointer is only borrowed: reset it with null before the redirected console is destroyed.
void redirectConsole(Console *redirected) { redirectedConsole = redirected; }
