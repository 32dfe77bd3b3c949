#include "host/io/input_file.h"

#include <QFileInfo>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString cannotRead(const QString &path, const QString &reason)
{
    return path + QStringLiteral(": cannot read it: ") + reason;
}

QString systemError() { return QString::fromLocal8Bit(std::strerror(errno)); }

// Why a file of this kind is not read as a regular file, or empty for a regular file.
QString notRegular(mode_t mode)
{
    if (S_ISREG(mode))
        return QString();
    if (S_ISDIR(mode))
        return QStringLiteral("it is a folder");
    if (S_ISFIFO(mode))
        return QStringLiteral("it is a FIFO, not a regular file");
    if (S_ISSOCK(mode))
        return QStringLiteral("it is a socket, not a regular file");
    return QStringLiteral("it is a device, not a regular file");
}

// The rest of the open `file` (named `path`), at most `maxBytes`.
bool readOpenFile(QFile &file, const QString &path, int maxBytes, QByteArray *bytes, QString *error)
{
    // One byte more than allowed tells a file that is too large without reading it whole.
    const QByteArray content = file.read(qint64(maxBytes) + 1);
    if (file.error() != QFileDevice::NoError) {
        *error = cannotRead(path, file.errorString());
        return false;
    }
    if (content.size() > maxBytes) {
        *error = path + QStringLiteral(": the file is larger than ") + QString::number(maxBytes) +
                 QStringLiteral(" bytes");
        return false;
    }
    *bytes = content;
    return true;
}

} // namespace

bool openInputFile(QFile &file, QString *error)
{
    if (QFileInfo(file.fileName()).isDir()) {
        *error = cannotRead(file.fileName(), QStringLiteral("it is a folder"));
        return false;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        *error = cannotRead(file.fileName(), file.errorString());
        return false;
    }
    return true;
}

bool readSmallFile(const QString &path, int maxBytes, QByteArray *bytes, QString *error)
{
    QFile file(path);
    return openInputFile(file, error) && readOpenFile(file, path, maxBytes, bytes, error);
}

bool readSmallRegularFile(const QString &path, int maxBytes, QByteArray *bytes, QString *error)
{
    // Opened without waiting for a writer and only then looked at, so that no FIFO put
    // in the file's place can hold the reader.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *error = cannotRead(path, systemError());
        return false;
    }
    struct stat status;
    const QString refusal = ::fstat(fd, &status) != 0 ? systemError() : notRegular(status.st_mode);
    if (!refusal.isEmpty()) {
        ::close(fd);
        *error = cannotRead(path, refusal);
        return false;
    }
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        *error = cannotRead(path, file.errorString());
        return false;
    }
    return readOpenFile(file, path, maxBytes, bytes, error);
}
