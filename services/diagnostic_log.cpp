#include "services/diagnostic_log.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

const char logFileName[] = "krx_log.txt";

// Where the buffer's pointers stand while there is no room.
char noRoom[1];

// Opens the log for writing only if it is a regular file or does not exist yet; -1
// otherwise. A symlink in its place is not followed (its target stays untouched), and a
// FIFO or device does not block the host's event thread: such a log is one that could
// not be opened. The file is emptied only once it is known to be a regular file.
int openRegularFile()
{
    int fd;
    do {
        fd = ::open(logFileName, O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return -1;
    struct stat status;
    const int flags = ::fcntl(fd, F_GETFL);
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || flags < 0 ||
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0 || ::ftruncate(fd, 0) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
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
        logFile.write(bytes, qint64(size));
        return;
    }
    const size_t pending = pendingSize();
    s_bytes.resize(std::max(2 * s_bytes.size(), pending + size));
    placeRoom(pending);
    std::memcpy(s_pendingEnd, bytes, size);
    s_pendingEnd += size;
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
        logFile.write(s_pendingBegin, qint64(pendingSize()));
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
        logFile.write(s_pendingBegin, qint64(pendingSize()));
    placeRoom(0);
}

void openLog()
{
    // Closing first keeps a second start-up from renaming an open file.
    closeLog();
    logFile.setFileName(QString::fromLatin1(logFileName));
    const int fd = openRegularFile();
    if (fd < 0)
        return;
    // Unbuffered: what a handler call logged goes out in one write when the call ends.
    if (!logFile.open(fd, QIODevice::WriteOnly | QIODevice::Text | QIODevice::Unbuffered,
                      QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return;
    }
    LogBuffer::logOpened();
}

void closeLog()
{
    LogBuffer::logClosing();
    logFile.close();
}

LogBatch::LogBatch() { LogBuffer::batchOpened(); }

LogBatch::~LogBatch() { LogBuffer::batchClosed(); }
