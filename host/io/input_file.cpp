#include "host/io/input_file.h"

#include <QFileInfo>

namespace {

QString cannotRead(const QString &path, const QString &reason)
{
    return path + QStringLiteral(": cannot read it: ") + reason;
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
    if (!openInputFile(file, error))
        return false;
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
