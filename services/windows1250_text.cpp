#include "services/windows1250_text.h"

#include <QTextCodec>

QString fromWindows1250(const char *bytes)
{
    // The codec is looked up once: QTextCodec keeps it for the life of the process.
    static QTextCodec *const codec = QTextCodec::codecForName("Windows-1250");
    if (codec == nullptr)
        return QString::fromLatin1(bytes);
    return codec->toUnicode(bytes);
}
