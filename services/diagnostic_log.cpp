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

// Where the pending pointers stand while there is no room.
char noRoom[1];

// What the call from the host now running has logged, written out when the call ends.
// Its room is kept from call to call: a screened message logs some thirty lines.
std::vector<char> pendingBuffer;
char *pendingBegin = noRoom;

// Whether logFile is open, known without a call into Qt for every line.
bool logOpen = false;

int openBatches = 0;

// Gives the pending bytes their room while a batch is open on an open log, and none
// otherwise; the first `used` bytes of the buffer are pending and stay.
void placePending(size_t used = 0)
{
    using namespace diagnosticLog;
    if (logOpen && openBatches > 0) {
        if (pendingBuffer.empty())
            pendingBuffer.resize(4096);
        pendingBegin = pendingBuffer.data();
        pendingEnd = pendingBegin + used;
        pendingLimit = pendingBegin + pendingBuffer.size();
    } else {
        pendingBegin = pendingEnd = pendingLimit = noRoom;
    }
}

void writePending()
{
    using namespace diagnosticLog;
    if (pendingEnd == pendingBegin)
        return;
    if (logOpen)
        logFile.write(pendingBegin, qint64(pendingEnd - pendingBegin));
    pendingEnd = pendingBegin;
}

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

} // namespace

namespace diagnosticLog {

char *pendingEnd = noRoom;
char *pendingLimit = noRoom;

void appendSlowly(const char *bytes, size_t size)
{
    if (!logOpen)
        return;
    if (openBatches == 0) {
        logFile.write(bytes, qint64(size));
        return;
    }
    const size_t used = size_t(pendingEnd - pendingBegin);
    pendingBuffer.resize(std::max(2 * pendingBuffer.size(), used + size));
    placePending(used);
    std::memcpy(pendingEnd, bytes, size);
    pendingEnd += size;
}

} // namespace diagnosticLog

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
    logOpen = true;
    placePending();
}

void closeLog()
{
    writePending();
    logFile.close();
    logOpen = false;
    placePending();
}

LogBatch::LogBatch()
{
    ++openBatches;
    placePending(size_t(diagnosticLog::pendingEnd - pendingBegin));
}

LogBatch::~LogBatch()
{
    if (--openBatches == 0) {
        writePending();
        placePending();
    }
}
