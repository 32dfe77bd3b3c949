/*
 * Writes a live session to a file as transcript lines. The session calls eventBegins, which turns
 * the event into one or more lines and passes each to write. open must have succeeded first, since
 * write drops lines while the file is closed. The first failed write ends the recording for good,
 * but not the session.
 */
#include "host/replay/transcript_recorder.h"

#include "host/io/console.h"
#include "host/replay/transcript_writer.h"

#include <QFileInfo>

#include <cerrno>
#include <cstring>

namespace {

// Callers clear errno before the operation; if it fails without setting errno, EIO stands in.
QString systemError() { return QString::fromLocal8Bit(std::strerror(errno != 0 ? errno : EIO)); }

} // namespace

TranscriptRecorder::TranscriptRecorder(const QString &path, const VeskPlugin &plugin,
                                       VeskSimProtocol &protocol)
    : m_path(path)
    , m_plugin(plugin)
    , m_protocol(protocol)
    , m_file(path)
{
    m_line.reserve(1024);
}

bool TranscriptRecorder::open(QString *error)
{
    if (QFileInfo(m_path).isDir()) {
        *error = m_path + QStringLiteral(": cannot record into it: it is a folder");
        return false;
    }
    errno = 0;
    // Unbuffered: each line goes to the file as it is written.
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
        *error = m_path + QStringLiteral(": cannot record into it: ") + systemError();
        return false;
    }
    return true;
}

void TranscriptRecorder::eventBegins(const RoomEvent &event)
{
    const QString &time = event.arrivedAt;
    switch (event.type) {
    // The protocol goes before the start so that TranscriptReader's startUp finds one registered
    // and does not add "sim".
    case RoomEvent::Type::Start: {
        RoomEvent protocol;
        protocol.type = RoomEvent::Type::Protocol;
        protocol.protocol = m_protocol.getPluginId();
        protocol.uid = m_protocol.account()->getUid();
        write(protocol, time);
        settingsChanged(time);
        write(event, time);
        write(protocol, time);
        break;
    }
    // The reader knows no line type for End, so it is written as a "quit".
    case RoomEvent::Type::End:
        write(hostStep(RoomEvent::Type::Quit), time);
        break;
    default:
        write(event, time);
        break;
    }
}

void TranscriptRecorder::settingsChanged(const QString &time)
{
    write(settingsEvent(VeskHost::settingsFields(m_plugin)), time);
}

void TranscriptRecorder::write(const RoomEvent &event, const QString &time)
{
    if (!m_failure.isEmpty() || !m_file.isOpen())
        return;
    // The buffer keeps its room from line to line.
    m_line.resize(0);
    appendTranscriptLine(m_line, event, time);
    m_line.append('\n');
    errno = 0;
    // A short count is a failure, just like -1. A non-empty m_failure then makes later calls
    // return at once.
    if (m_file.write(m_line) == m_line.size())
        return;
    m_failure = systemError();
    console().note(QStringLiteral("cannot write the recording ") + m_path + QStringLiteral(": ") +
                   m_failure +
                   QStringLiteral("; it ends before this event, and the bot goes on guarding"));
}
