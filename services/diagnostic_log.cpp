#include "services/diagnostic_log.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char logFileName[] = "krx_log.txt";

// What the call from the host now running has logged, written out when the call ends.
// Its room is kept from call to call: a screened message logs some thirty lines.
std::string pendingBytes;

// Whether logFile is open, known without a call into Qt for every line.
bool logOpen = false;

int openBatches = 0;

void append(const char *bytes, size_t size)
{
    if (!logOpen)
        return;
    if (openBatches > 0)
        pendingBytes.append(bytes, size);
    else
        logFile.write(bytes, qint64(size));
}

void writePending()
{
    if (pendingBytes.empty())
        return;
    if (logOpen)
        logFile.write(pendingBytes.data(), qint64(pendingBytes.size()));
    pendingBytes.clear();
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
    pendingBytes.reserve(4096);
}

void closeLog()
{
    writePending();
    logFile.close();
    logOpen = false;
}

void writeLog(const char *text) { append(text, std::strlen(text)); }

void writeLog(const QByteArray &bytes) { append(bytes.constData(), size_t(bytes.size())); }

LogBatch::LogBatch() { ++openBatches; }

LogBatch::~LogBatch()
{
    if (--openBatches == 0)
        writePending();
}
