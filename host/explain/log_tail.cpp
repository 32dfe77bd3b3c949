#include "host/explain/log_tail.h"

LogTail::LogTail(const QString &path)
    : m_file(path)
{}

void LogTail::restart()
{
    // The plug-in opens the file anew; read it through a fresh handle too.
    m_file.close();
    m_offset = 0;
    m_reading = true;
}

QByteArray LogTail::takeNew()
{
    if (!m_reading)
        return QByteArray();
    // Unbuffered: Qt must not keep bytes of an earlier read that the plug-in has since
    // written over.
    if (!m_file.isOpen() && !m_file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return QByteArray();
    const qint64 size = m_file.size();
    // Shorter than what was read: emptied behind the host's back, read it from its start.
    if (size < m_offset)
        m_offset = 0;
    if (size == m_offset || !m_file.seek(m_offset))
        return QByteArray();
    const QByteArray gained = m_file.read(size - m_offset);
    m_offset += gained.size();
    return gained;
}
