/*
 * Opens files through POSIX calls and reads small ones whole, turning each failure into a message
 * that begins with the path. The results are set only on success, when openInputFile() hands the
 * open descriptor to its caller to close.
 */
#include "host/input_file.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString systemError(int number) { return QString::fromLocal8Bit(std::strerror(number)); }

} // namespace

bool openInputFile(const QString &path, int *fd, bool *seekable, QString *error)
{
    const QByteArray name = QFile::encodeName(path);
    const int opened = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    if (opened < 0) {
        *error = path + QStringLiteral(": cannot read it: ") + systemError(errno);
        return false;
    }
    struct stat status;
    if (::fstat(opened, &status) != 0) {
        *error = path + QStringLiteral(": cannot read it: ") + systemError(errno);
        ::close(opened);
        return false;
    }
    // Opening a folder read-only succeeds on POSIX systems, so it has to be refused here.
    if (S_ISDIR(status.st_mode)) {
        *error = path + QStringLiteral(": cannot read it: it is a folder");
        ::close(opened);
        return false;
    }
    *fd = opened;
    *seekable = S_ISREG(status.st_mode);
    return true;
}

bool readSmallFile(const QString &path, int maxBytes, QByteArray *bytes, QString *error)
{
    int fd = -1;
    bool seekable = false;
    if (!openInputFile(path, &fd, &seekable, error))
        return false;
    QByteArray content;
    char chunk[16 * 1024];
    for (;;) {
        // A read may return less than a full chunk, as from a pipe, so only a count of 0 ends the
        // loop; one interrupted by a signal is repeated.
        const ssize_t count = ::read(fd, chunk, sizeof chunk);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0) {
            *error = path + QStringLiteral(": cannot read it: ") + systemError(errno);
            ::close(fd);
            return false;
        }
        if (count == 0)
            break;
        content.append(chunk, static_cast<int>(count));
        // Checked after each chunk, so at most 16 KiB beyond the limit is held. A file of exactly
        // `maxBytes` passes.
        if (content.size() > maxBytes) {
            *error = path + QStringLiteral(": the file is larger than ") +
                     QString::number(maxBytes) + QStringLiteral(" bytes");
            ::close(fd);
            return false;
        }
    }
    ::close(fd);
    *bytes = content;
    return true;
}
