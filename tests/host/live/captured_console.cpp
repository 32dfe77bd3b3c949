/*
 * Points the host console at a temporary file and hands the text back in portions, each starting
 * at the byte offset where the previous one ended.
 */
#include "tests/host/live/captured_console.h"

#include <QRegularExpression>

CapturedConsole::CapturedConsole()
    : m_file(std::tmpfile())
    , m_console(m_file, m_file)
{
    redirectConsole(&m_console);
}

CapturedConsole::~CapturedConsole()
{
    redirectConsole(nullptr);
    std::fclose(m_file);
}

QStringList CapturedConsole::takeLines()
{
    m_console.flush();
    std::fseek(m_file, m_taken, SEEK_SET);
    QByteArray bytes;
    char chunk[4096];
    size_t count = 0;
    // Reading up to end of file lets C switch this stream back to writing without another seek.
    while ((count = std::fread(chunk, 1, sizeof chunk, m_file)) > 0)
        bytes.append(chunk, static_cast<int>(count));
    m_taken += bytes.size();
    QStringList lines = QString::fromUtf8(bytes).split(QLatin1Char('\n'));
    lines.removeAll(QString());
    static const QRegularExpression time(
        QStringLiteral("\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z"));
    for (QString &line : lines)
        line.replace(time, QStringLiteral("TIME"));
    return lines;
}
