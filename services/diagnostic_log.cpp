#include "services/diagnostic_log.h"

void openLog()
{
    // Closing first keeps a second start-up from renaming an open file.
    logFile.close();
    logFile.setFileName(QStringLiteral("krx_log.txt"));
    logFile.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text);
}

void closeLog() { logFile.close(); }

void writeLog(const char *text)
{
    if (logFile.isOpen())
        logFile.write(text);
}

void writeLog(const QByteArray &bytes)
{
    if (logFile.isOpen())
        logFile.write(bytes);
}
