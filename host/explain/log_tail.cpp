#include "host/explain/log_tail.h"

#include <algorithm>
#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// As often as the plug-in looks whether its log was renamed away.
constexpr std::chrono::microseconds nameLookInterval(100);

// Everything `descriptor` holds from `offset` to its end, read with pread(2): one system
// call for the bytes of an ordinary event, where a size, a seek and a read took three.
// Empty when there is nothing or the file cannot be read.
QByteArray readToEnd(int descriptor, qint64 offset)
{
    QByteArray bytes;
    int room = 4096;
    for (;;) {
        const int had = bytes.size();
        bytes.resize(had + room);
        const ssize_t got = ::pread(descriptor, bytes.data() + had, size_t(room), offset + had);
        if (got < 0 && errno == EINTR) {
            bytes.resize(had);
            continue;
        }
        bytes.resize(had + int(std::max<ssize_t>(got, 0)));
        if (got < room)
            return bytes;
        room = bytes.size();
    }
}

} // namespace

LogTail::LogTail(const QString &path, Rotation rotation)
    : m_path(path)
    , m_rotation(rotation)
{}

void LogTail::restart()
{
    // The plug-in opens the file anew; read it through a fresh handle too.
    m_current = Reading();
    m_replaced = Reading();
    m_reading = true;
    // A file the plug-in cannot write keeps an earlier run's lines.
    const Stamp before = stamp();
    m_writableAtStartUp =
        !before.regular || ::access(QFile::encodeName(m_path).constData(), W_OK) == 0;
    m_startUpChecked = false;
}

LogTail::Stamp LogTail::stamp() const
{
    Stamp found;
    struct stat status;
    // lstat: a symlink in the log's place is never followed, by the plug-in or here.
    if (::lstat(QFile::encodeName(m_path).constData(), &status) != 0)
        return found;
    found.exists = true;
    found.regular = S_ISREG(status.st_mode);
    found.kind = S_ISDIR(status.st_mode)    ? "a folder"
                 : S_ISFIFO(status.st_mode) ? "a FIFO"
                 : S_ISLNK(status.st_mode)  ? "a symlink"
                                            : "no regular file";
    found.size = status.st_size;
    found.device = status.st_dev;
    found.inode = status.st_ino;
    return found;
}

void LogTail::noteProblem(const QString &problem)
{
    if (m_problem.isEmpty())
        m_problem = problem;
}

bool LogTail::fileIsSound(const Stamp &now)
{
    if (!now.exists) {
        noteProblem(QStringLiteral("is missing although the plug-in started"));
        return false;
    }
    if (!now.regular) {
        // Never opened: a FIFO would hold the host until someone writes into it.
        noteProblem(QStringLiteral("is ") + QLatin1String(now.kind) +
                    QStringLiteral(", which the plug-in does not write into"));
        return false;
    }
    if (!m_startUpChecked) {
        m_startUpChecked = true;
        if (!m_writableAtStartUp) {
            noteProblem(QStringLiteral("cannot be written, so it holds an earlier run's lines"));
            return false;
        }
        // A start-up empties the file and writes its first lines into it.
        if (now.size == 0) {
            noteProblem(QStringLiteral("was not written when the plug-in started (is the disk "
                                       "full?)"));
            return false;
        }
    }
    return true;
}

void LogTail::check()
{
    if (m_reading)
        fileIsSound(stamp());
}

void LogTail::beforeEvent()
{
    if (m_rotation == Rotation::Followed && m_current.file &&
        m_current.file->size() < m_current.offset)
        m_current.offset = 0;
}

void LogTail::takeReplacement(const Stamp &now)
{
    if (m_rotation == Rotation::Problem)
        noteProblem(QStringLiteral("was replaced by another file while the plug-in was running"));
    // A file that never gained a byte was never written: the plug-in is still on the
    // one renamed before it.
    if (!m_replaced.file)
        m_replaced = std::move(m_current);
    m_current = Reading();
    m_current.device = now.device;
    m_current.inode = now.inode;
}

bool LogTail::openCurrent()
{
    auto file = std::make_unique<QFile>(m_path);
    // Without access times where the file is ours: the plug-in's writes keep its
    // modification time ahead of its access time, so every read would write the inode
    // again. Where that is refused (a file of another owner), opened as before.
    const int descriptor =
        ::open(QFile::encodeName(m_path).constData(), O_RDONLY | O_CLOEXEC | O_NOATIME);
    const bool opened = descriptor >= 0
                            ? file->open(descriptor, QIODevice::ReadOnly | QIODevice::Unbuffered,
                                         QFileDevice::AutoCloseHandle)
                            : file->open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    if (!opened) {
        if (descriptor >= 0)
            ::close(descriptor);
        noteProblem(QStringLiteral("cannot be read: ") + file->errorString());
        return false;
    }
    struct stat status;
    if (::fstat(file->handle(), &status) == 0) {
        m_current.device = status.st_dev;
        m_current.inode = status.st_ino;
    }
    m_current.file = std::move(file);
    return true;
}

QByteArray LogTail::readOn(Reading &reading)
{
    const int descriptor = reading.file->handle();
    QByteArray gained = readToEnd(descriptor, reading.offset);
    // Nothing past what was read, and shorter than that: emptied behind the host's back,
    // read it from its start.
    if (gained.isEmpty() && reading.file->size() < reading.offset) {
        if (m_rotation == Rotation::Problem)
            noteProblem(QStringLiteral("was emptied while the plug-in was running"));
        m_emptiedDuringEvent = true;
        reading.offset = 0;
        gained = readToEnd(descriptor, 0);
    }
    reading.offset += gained.size();
    return gained;
}

QByteArray LogTail::takeNew()
{
    m_emptiedDuringEvent = false;
    if (!m_reading)
        return QByteArray();
    // While the open file gains, its name is looked at only as often as the plug-in looks
    // at it: a rotation or a replacement shows once the plug-in has moved on and the file
    // stops gaining, a file removed or made something else at the next look.
    const auto time = std::chrono::steady_clock::now();
    if (m_current.file && !m_replaced.file && time - m_lastLook < nameLookInterval) {
        const QByteArray gained = readToEnd(m_current.file->handle(), m_current.offset);
        if (!gained.isEmpty()) {
            m_current.offset += gained.size();
            return gained;
        }
    }
    m_lastLook = time;
    const Stamp now = stamp();
    // Once the file is open, a rotation may leave the name missing or taken by what the
    // plug-in never opens: the plug-in then goes on in its open file.
    const bool rotationInProgress = m_rotation == Rotation::Followed && m_current.file;
    if (!rotationInProgress && !fileIsSound(now))
        return QByteArray();
    if (m_current.file && now.regular &&
        (now.device != m_current.device || now.inode != m_current.inode))
        takeReplacement(now);
    if (!m_current.file && !openCurrent())
        return QByteArray();
    QByteArray gained;
    if (m_replaced.file)
        gained = readOn(m_replaced);
    const QByteArray current = readOn(m_current);
    if (!current.isEmpty())
        m_replaced = Reading();
    return gained + current;
}
