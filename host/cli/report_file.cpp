/*
 * Turns a failed open, write or commit of the report into one console note and an exit status, and
 * succeeds without doing anything when the path is empty. open() must come before write(), which
 * also commits, so an object takes one page.
 */
#include "host/cli/report_file.h"

#include "host/io/console.h"
#include "host/io/exit_status.h"

#include <QFileInfo>

ReportFile::ReportFile(const QString &path)
    : m_path(path)
    , m_file(path)
{}

int ReportFile::open()
{
    if (!wanted())
        return ExitStatus::Success;
    // QSaveFile would put its page in place of a folder's name only to fail at the end.
    if (QFileInfo(m_path).isDir()) {
        console().note(QStringLiteral("cannot write the report ") + m_path +
                       QStringLiteral(": it is a folder"));
        return ExitStatus::OutputFailed;
    }
    return m_file.open(QIODevice::WriteOnly) ? ExitStatus::Success : failed();
}

int ReportFile::write(const QByteArray &page)
{
    if (!wanted())
        return ExitStatus::Success;
    if (m_file.write(page) != page.size() || !m_file.commit())
        return failed();
    return ExitStatus::Success;
}

int ReportFile::failed()
{
    console().note(QStringLiteral("cannot write the report ") + m_path + QStringLiteral(": ") +
                   m_file.errorString());
    // Drops what was written so far, so that the target keeps its former content.
    m_file.cancelWriting();
    return ExitStatus::OutputFailed;
}
