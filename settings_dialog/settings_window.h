// The dialog around the settings form: the file it edits named in the title, a mark
// there while there are unsaved changes, Open, Save, Save as and Close, each on the
// keyboard, and a question before unsaved changes are dropped.
#pragma once

#include "settings_dialog/settings_document.h"

#include <QDialog>

class QLabel;
class QScrollArea;
class SettingsForm;

class SettingsWindow : public QDialog {
    Q_OBJECT
public:
    explicit SettingsWindow(VeskPlugin &plugin, QWidget *parent = nullptr);

    // Shows the values of the file at `path` and names it in the title. False with
    // `error` as vesk-host reports it, or naming the first value that the form could not
    // show without changing it; the form is then unchanged.
    bool openFile(const QString &path, QString *error);
    // Writes a settings file of the values shown to `path`, which becomes the file
    // edited. False with `error` when it could not be written; nothing is then marked
    // saved.
    bool saveFile(const QString &path, QString *error);

    QString filePath() const { return m_path; }
    bool hasUnsavedChanges() const;
    SettingsForm *form() const { return m_form; }
    // The size that shows every row without scrolling, within `limit`.
    QSize fullSize(const QSize &limit) const;

public slots:
    // Closes, asking first when there are unsaved changes (Esc and the Close button).
    void reject() override;

private slots:
    void chooseAndOpen();
    bool save();
    bool saveAs();
    void updateState();

private:
    // Asks what to do with unsaved changes; true when they were saved or may go.
    bool mayDropChanges();
    void showStatus(const QString &message);

    SettingsDocument m_document;
    QString m_pluginName;
    SettingsForm *m_form = nullptr;
    QScrollArea *m_scrollArea = nullptr;
    QLabel *m_status = nullptr;
    // The values of the file as last opened or saved (the initial page for a new file).
    QList<VeskField> m_savedFields;
    QString m_path;
};
