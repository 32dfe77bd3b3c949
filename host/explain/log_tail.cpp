#include "host/explain/log_tail.h"

#include <sys/stat.h>
#include <unistd.h>

LogTail::LogTail(const QString &path)
    : m_path(path)
    , m_file(path)
{}

void LogTail::restart()
{
    // The plug-in opens the file anew; read it through a fresh handle too.
    m_file.close();
    m_offset = 0;
    m_reading = true;
    // A file the plug-in cannot write keeps an earlier run's lines.
    const Stamp before = stamp();
    m_writableAtStartUp =
        !before.regular || ::access(QFile::encodeName(m_path).constData(), W_OK) == 0;
    m_startUpChecked = false;
}

LogTail::Stamp LogTail::stamp() const
{
    Stamp found;
    struct stat status;
    // lstat: a symlink in the log's place is never followed, by the plug-in or here.
    if (::lstat(QFile::encodeName(m_path).constData(), &status) != 0)
        return found;
    found.exists = true;
    found.regular = S_ISREG(status.st_mode);
    found.kind = S_ISDIR(status.st_mode)    ? "a folder"
                 : S_ISFIFO(status.st_mode) ? "a FIFO"
                 : S_ISLNK(status.st_mode)  ? "a symlink"
                                            : "no regular file";
    found.size = status.st_size;
    return found;
}

void LogTail::noteProblem(const QString &problem)
{
    if (m_problem.isEmpty())
        m_problem = problem;
}

bool LogTail::fileIsSound(const Stamp &now)
{
    if (!now.exists) {
        noteProblem(QStringLiteral("is missing although the plug-in started"));
        return false;
    }
    if (!now.regular) {
        // Never opened: a FIFO would hold the host until someone writes into it.
        noteProblem(QStringLiteral("is ") + QLatin1String(now.kind) +
                    QStringLiteral(", which the plug-in does not write into"));
        return false;
    }
    if (!m_startUpChecked) {
        m_startUpChecked = true;
        if (!m_writableAtStartUp) {
            noteProblem(QStringLiteral("cannot be written, so it holds an earlier run's lines"));
            return false;
        }
        // A start-up empties the file and writes its first lines into it.
        if (now.size == 0) {
            noteProblem(QStringLiteral("was not written when the plug-in started (is the disk "
                                       "full?)"));
            return false;
        }
    }
    return true;
}

void LogTail::check()
{
    if (m_reading)
        fileIsSound(stamp());
}

QByteArray LogTail::takeNew()
{
    if (!m_reading || !fileIsSound(stamp()))
        return QByteArray();
    // Unbuffered: Qt must not keep bytes of an earlier read that the plug-in has since
    // written over.
    if (!m_file.isOpen() && !m_file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        noteProblem(QStringLiteral("cannot be read: ") + m_file.errorString());
        return QByteArray();
    }
    const qint64 size = m_file.size();
    // Shorter than what was read: emptied behind the host's back, read it from its start.
    if (size < m_offset) {
        noteProblem(QStringLiteral("was emptied while the plug-in was running"));
        m_offset = 0;
    }
    if (size == m_offset || !m_file.seek(m_offset))
        return QByteArray();
    const QByteArray gained = m_file.read(size - m_offset);
    m_offset += gained.size();
    return gained;
}
