#include "services/diagnostic_log.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

const char logFileName[] = "krx_log.txt";

// Where the buffer's pointers stand while there is no room.
char noRoom[1];

// Opens the log in `folder` for writing only, each write at the file's end, if it is a
// regular file (or, with O_CREAT in `createFlag`, does not exist yet); -1 otherwise. A
// symlink in its place is not followed (its target stays untouched), and a FIFO or device
// does not block the host's event thread: such a log is one that could not be opened. The
// file is emptied (when `emptied`) only once it is known to be a regular file.
int openRegularFile(int folder, int createFlag, bool emptied)
{
    int fd;
    do {
        fd = ::openat(folder, logFileName,
                      O_WRONLY | O_APPEND | createFlag | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return -1;
    struct stat status;
    const int flags = ::fcntl(fd, F_GETFL);
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || flags < 0 ||
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0 || (emptied && ::ftruncate(fd, 0) != 0)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The open log's file and the folder it was opened in, so that a rename of the file
// (logrotate's `create`) is noticed wherever the host's current folder has gone since.
struct OpenedFile {
    int folder = -1;
    dev_t device = 0;
    ino_t inode = 0;
    std::chrono::steady_clock::time_point lastLook;
};
OpenedFile opened;

// Makes `fd` the log's file: false, with `fd` closed, when Qt refuses it.
bool adoptFile(int fd)
{
    struct stat status;
    // Unbuffered: what a handler call logged goes out in one write when the call ends.
    if (::fstat(fd, &status) != 0 ||
        !logFile.open(fd, QIODevice::WriteOnly | QIODevice::Text | QIODevice::Unbuffered,
                      QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    opened.device = status.st_dev;
    opened.inode = status.st_ino;
    opened.lastLook = std::chrono::steady_clock::now();
    return true;
}

// Whether the log's name now leads to another regular file than the open one: the open
// one was renamed away and a new one made in its place.
bool logWasReplaced()
{
    struct stat named;
    return ::fstatat(opened.folder, logFileName, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           S_ISREG(named.st_mode) &&
           (named.st_dev != opened.device || named.st_ino != opened.inode);
}

void latin1Into(char *bytes, const QChar *units, size_t size)
{
    for (size_t index = 0; index < size; ++index) {
        const ushort unit = units[index].unicode();
        bytes[index] = unit > 0xff ? '?' : char(unit);
    }
}

} // namespace

bool LogBuffer::s_logOpen = false;
int LogBuffer::s_openBatches = 0;
std::vector<char> LogBuffer::s_bytes;
char *LogBuffer::s_pendingBegin = noRoom;
char *LogBuffer::s_pendingEnd = noRoom;
char *LogBuffer::s_roomEnd = noRoom;

void LogBuffer::appendSlowly(const char *bytes, size_t size)
{
    if (!s_logOpen)
        return;
    if (s_openBatches == 0) {
        writeOut(bytes, size);
        return;
    }
    const size_t pending = pendingSize();
    s_bytes.resize(std::max(2 * s_bytes.size(), pending + size));
    placeRoom(pending);
    std::memcpy(s_pendingEnd, bytes, size);
    s_pendingEnd += size;
}

void LogBuffer::writeOut(const char *bytes, size_t size)
{
    followRenamedFile();
    if (logFile.isOpen())
        logFile.write(bytes, qint64(size));
}

void LogBuffer::followRenamedFile()
{
    const auto now = std::chrono::steady_clock::now();
    if (now - opened.lastLook < logRenameLookInterval)
        return;
    opened.lastLook = now;
    if (!logWasReplaced())
        return;
    // Appended to, never emptied: logrotate made it empty, and what else stands in it stays.
    const int fd = openRegularFile(opened.folder, 0, false);
    if (fd < 0)
        return;
    logFile.close();
    if (!adoptFile(fd))
        s_logOpen = false;
}

void LogBuffer::appendLatin1(const QChar *units, size_t size)
{
    if (size_t(s_roomEnd - s_pendingEnd) >= size) {
        latin1Into(s_pendingEnd, units, size);
        s_pendingEnd += size;
        return;
    }
    QByteArray bytes(int(size), Qt::Uninitialized);
    latin1Into(bytes.data(), units, size);
    appendSlowly(bytes.constData(), size);
}

void LogBuffer::placeRoom(size_t pendingSize)
{
    if (s_logOpen && s_openBatches > 0) {
        if (s_bytes.empty())
            s_bytes.resize(4096);
        s_pendingBegin = s_bytes.data();
        s_pendingEnd = s_pendingBegin + pendingSize;
        s_roomEnd = s_pendingBegin + s_bytes.size();
    } else {
        s_pendingBegin = s_pendingEnd = s_roomEnd = noRoom;
    }
}

void LogBuffer::logOpened()
{
    s_logOpen = true;
    placeRoom(0);
}

void LogBuffer::logClosing()
{
    if (s_pendingEnd != s_pendingBegin)
        writeOut(s_pendingBegin, pendingSize());
    s_logOpen = false;
    placeRoom(0);
}

void LogBuffer::batchOpened()
{
    ++s_openBatches;
    placeRoom(pendingSize());
}

void LogBuffer::batchClosed()
{
    if (--s_openBatches > 0)
        return;
    if (s_pendingEnd != s_pendingBegin)
        writeOut(s_pendingBegin, pendingSize());
    placeRoom(0);
}

void openLog()
{
    // Closing first keeps a second start-up from renaming an open file.
    closeLog();
    logFile.setFileName(QString::fromLatin1(logFileName));
    const int fd = openRegularFile(AT_FDCWD, O_CREAT, true);
    if (fd < 0 || !adoptFile(fd))
        return;
    // Opened after the log, which so takes the lowest free descriptor as a plain open would.
    opened.folder = ::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    LogBuffer::logOpened();
}

void closeLog()
{
    LogBuffer::logClosing();
    logFile.close();
    if (opened.folder >= 0)
        ::close(opened.folder);
    opened.folder = -1;
}

LogBatch::LogBatch() { LogBuffer::batchOpened(); }

LogBatch::~LogBatch() { LogBuffer::batchClosed(); }
