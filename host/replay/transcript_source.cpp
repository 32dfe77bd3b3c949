#include "host/replay/transcript_source.h"

#include "host/io/console.h"
#include "host/io/exit_status.h"
#include "host/io/input_file.h"
#include "host/io/standard_streams.h"
#include "host/replay/transcript_stream.h"

#include <QDir>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Why the copy of `path` cannot be made or kept, from the errno of the call that failed:
// Qt's own words for a failed write are "Unknown error".
void reportCopyFailure(const char *what, const QString &path)
{
    const QString cause = QString::fromLocal8Bit(std::strerror(errno != 0 ? errno : EIO));
    console().note(QStringLiteral("cannot ") + QLatin1String(what) + QStringLiteral(" a copy of ") +
                       path + QStringLiteral(" to replay in ") +
                       QDir::toNativeSeparators(QDir::tempPath()) + QStringLiteral(": ") + cause +
                       QStringLiteral(" (set TMPDIR for another folder)"),
                   Console::Priority::Error);
}

// Reads every event that `stream` gives and hands it to `session`, or only checks it
// (and counts it in `events`) when `session` is null; false after reporting a bad line
// or a read error. Stops early, true, once the output cannot be written.
bool readAll(TranscriptStream &stream, HostSession *session, qint64 *events = nullptr)
{
    RoomEvent event;
    while (!console().outputFailed()) {
        switch (stream.next(&event)) {
        case TranscriptStream::Outcome::Event:
            if (session != nullptr)
                session->handle(event);
            else if (events != nullptr)
                ++*events;
            break;
        case TranscriptStream::Outcome::End:
            return true;
        case TranscriptStream::Outcome::Error:
            if (!stream.copyFailed())
                console().report(stream.error(), Console::Priority::Error);
            return false;
        }
    }
    return true;
}

} // namespace

TranscriptSource::TranscriptSource(const QString &path, const QList<VeskField> &fields)
    : m_path(path)
    , m_fields(fields)
{}

int TranscriptSource::open()
{
    if (fromStdin()) {
        if (StandardStreams::inputClosed()) {
            console().note(QStringLiteral("standard input is closed: give a transcript file, "
                                          "or '-' with the transcript on standard input"),
                           Console::Priority::Error);
            return ExitStatus::BadInput;
        }
        m_input.open(stdin, QIODevice::ReadOnly);
        return m_readWhole ? checkIntoCopy() : ExitStatus::Success;
    }
    m_input.setFileName(m_path);
    QString error;
    if (!openInputFile(m_input, &error)) {
        console().report(error, Console::Priority::Error);
        return ExitStatus::BadInput;
    }
    return checkIntoCopy();
}

// The file itself may be appended to or rewritten meanwhile, or be a pipe that can be
// read once. The copy has no name, so it goes when the program ends however it ends.
int TranscriptSource::checkIntoCopy()
{
    errno = 0;
    if (!m_copy.open() || !QFile::remove(m_copy.fileName())) {
        reportCopyFailure("make", shownName());
        return ExitStatus::OutputFailed;
    }
    m_copy.setAutoRemove(false);
    TranscriptStream check(m_input, shownName(), m_fields);
    check.copyLinesTo(&m_copy);
    check.checkOnly();
    errno = 0;
    if (!readAll(check, nullptr, &m_events)) {
        if (!check.copyFailed())
            return ExitStatus::BadInput;
        reportCopyFailure("keep", shownName());
        return ExitStatus::OutputFailed;
    }
    if (!m_copy.flush() || !m_copy.seek(0)) {
        reportCopyFailure("keep", shownName());
        return ExitStatus::OutputFailed;
    }
    m_input.close();
    return ExitStatus::Success;
}

bool TranscriptSource::readCopyAlone()
{
    const int descriptor = m_copy.handle();
    const QByteArray path = "/proc/self/fd/" + QByteArray::number(descriptor);
    const int reopened = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (reopened < 0)
        return false;
    const bool replaced = ::dup2(reopened, descriptor) == descriptor;
    ::close(reopened);
    return replaced;
}

int TranscriptSource::replayInto(HostSession &session)
{
    // From standard input each line is replayed at once, its output handed on before
    // the next line is waited for.
    std::function<void()> beforeWaiting;
    if (streaming())
        beforeWaiting = [] { console().flush(); };
    TranscriptStream stream(streaming() ? static_cast<QIODevice &>(m_input) : m_copy, shownName(),
                            m_fields, beforeWaiting);
    if (!streaming())
        stream.readChecked();
    if (!readAll(stream, &session))
        return ExitStatus::BadInput;
    return console().outputFailed() ? ExitStatus::OutputFailed : ExitStatus::Success;
}
