// The file a `--report` page goes to: opened before the replay, so that a folder that
// cannot take it is found before the work is done, and put in place whole at the end, or
// not at all (an earlier report there stays as it was).
#pragma once

#include <QByteArray>
#include <QSaveFile>
#include <QString>

class ReportFile {
public:
    // An empty path: no report is asked for.
    explicit ReportFile(const QString &path);

    bool wanted() const { return !m_path.isEmpty(); }
    // The exit status: Success, or OutputFailed after saying why.
    int open();
    int write(const QByteArray &page);

private:
    int failed();

    QString m_path;
    QSaveFile m_file;
};
