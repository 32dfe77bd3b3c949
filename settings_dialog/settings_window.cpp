/*
 * Runs the settings dialog around a form: opens a file into it, saves its values, and asks before
 * unsaved edits are lost. m_savedFields is the state that counts as saved: the initial values at
 * first, then the fields last opened or written. It changes together with m_path, and only after
 * the whole open or save has succeeded. The unsaved mark and the question both come from comparing
 * the form with that list. openFile() and saveFile() hand failures back as text, which the button
 * handlers show in a message box.
 */
#include "settings_dialog/settings_window.h"

#include "settings_dialog/field_editor.h"
#include "settings_dialog/settings_form.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QVBoxLayout>

namespace {

const char fileFilter[] = "Settings files (*.json);;All files (*)";

QPushButton *addButton(QDialogButtonBox *box, const QString &text,
                       QDialogButtonBox::ButtonRole role)
{
    QPushButton *button = box->addButton(text, role);
    // Enter in a text field must not press a button for the user.
    button->setAutoDefault(false);
    return button;
}

// The value in a few words, for a message.
QString valueDescription(const VeskField &field)
{
    switch (VeskHostFields::kind(field)) {
    case VeskHostFields::Kind::TextEdit:
        // %L1 groups the digits as the default locale does, so 40000 reads 40,000 in an English
        // one. The size counts UTF-16 units, so a character outside the basic plane counts as two.
        return QStringLiteral("a text of %L1 characters").arg(field.getText().size());
    case VeskHostFields::Kind::SpinBox:
        return QStringLiteral("the number %1").arg(field.getIntValue());
    case VeskHostFields::Kind::ComboBox:
        return QStringLiteral("the item id \"%1\"").arg(field.getSelectedId());
    case VeskHostFields::Kind::CheckBox:
    case VeskHostFields::Kind::None:
        break;
    }
    return QStringLiteral("a value");
}

} // namespace

SettingsWindow::SettingsWindow(VeskPlugin &plugin, QWidget *parent)
    : QDialog(parent)
    , m_document(plugin)
    , m_pluginName(plugin.getDisplayName())
{
    m_savedFields = m_document.initialFields();

    m_form = new SettingsForm(m_savedFields);
    m_scrollArea = new QScrollArea(this);
    m_scrollArea->setWidgetResizable(true);
    // The form was made without a parent; the scroll area takes ownership of it here.
    m_scrollArea->setWidget(m_form);
    m_scrollArea->setFocusPolicy(Qt::NoFocus);

    m_status = new QLabel(this);
    // The status names files, and a file name that looks like markup must be shown as it is.
    m_status->setTextFormat(Qt::PlainText);
    m_status->setWordWrap(true);

    auto *buttons = new QDialogButtonBox(this);
    QPushButton *open = addButton(buttons, QStringLiteral("&Open…"), QDialogButtonBox::ActionRole);
    QPushButton *save = addButton(buttons, QStringLiteral("&Save"), QDialogButtonBox::ActionRole);
    QPushButton *saveAs =
        addButton(buttons, QStringLiteral("Save &as…"), QDialogButtonBox::ActionRole);
    QPushButton *close = addButton(buttons, QStringLiteral("&Close"), QDialogButtonBox::RejectRole);
    connect(open, &QPushButton::clicked, this, &SettingsWindow::chooseAndOpen);
    connect(save, &QPushButton::clicked, this, &SettingsWindow::save);
    connect(saveAs, &QPushButton::clicked, this, &SettingsWindow::saveAs);
    connect(close, &QPushButton::clicked, this, &SettingsWindow::reject);
    connect(new QShortcut(QKeySequence::Open, this), &QShortcut::activated, this,
            &SettingsWindow::chooseAndOpen);
    connect(new QShortcut(QKeySequence::Save, this), &QShortcut::activated, this,
            &SettingsWindow::save);
    connect(new QShortcut(QKeySequence::SaveAs, this), &QShortcut::activated, this,
            &SettingsWindow::saveAs);
    connect(new QShortcut(QKeySequence::Quit, this), &QShortcut::activated, this,
            &SettingsWindow::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_scrollArea, 1);
    layout->addWidget(m_status);
    layout->addWidget(buttons);

    // The form's fields first, then the buttons in their order.
    QWidget *last = m_form->editors().isEmpty() ? nullptr : m_form->editors().last()->input();
    for (QWidget *button : {static_cast<QWidget *>(open), static_cast<QWidget *>(save),
                            static_cast<QWidget *>(saveAs), static_cast<QWidget *>(close)}) {
        if (last != nullptr)
            setTabOrder(last, button);
        last = button;
    }
    if (!m_form->editors().isEmpty())
        m_form->editors().first()->input()->setFocus();

    connect(m_form, &SettingsForm::edited, this, &SettingsWindow::updateState);
    updateState();
}

bool SettingsWindow::openFile(const QString &path, QString *error)
{
    QList<VeskField> fields;
    if (!m_document.read(path, &fields, error))
        return false;
    VeskField notHeld;
    // On failure the form has already put its former values back, and m_path and m_savedFields are
    // not yet touched, so the dialog goes on with the file it had.
    if (!m_form->setFields(fields, &notHeld)) {
        // Opened, a value cut short or changed would be saved so the next time.
        *error = path + QStringLiteral(": key \"") + VeskHostFields::key(notHeld) +
                 QStringLiteral("\": this dialog cannot hold its value (") +
                 valueDescription(notHeld) +
                 QStringLiteral(") without changing it, so it does not open the file");
        return false;
    }
    m_path = path;
    m_savedFields = fields;
    // The edits signalled while the form was being filled were compared with the old
    // m_savedFields; the title and the unsaved mark are right only after this second look.
    updateState();
    const int changed = m_document.changedCount(fields);
    showStatus(QStringLiteral("Opened %1: %2 of %3 settings differ from their initial value.")
                   .arg(QDir::toNativeSeparators(path))
                   .arg(changed)
                   .arg(fields.size()));
    return true;
}

bool SettingsWindow::saveFile(const QString &path, QString *error)
{
    // Taken once, so that the list written is the very list remembered as saved.
    const QList<VeskField> fields = m_form->fields();
    if (!m_document.write(path, fields, error))
        return false;
    // Set only after the write, so a failed "Save as" leaves the next plain save going to the
    // former file.
    m_path = path;
    m_savedFields = fields;
    updateState();
    const int changed = m_document.changedCount(fields);
    showStatus(changed == 0
                   ? QStringLiteral("Saved %1: every setting has its initial value.")
                         .arg(QDir::toNativeSeparators(path))
                   : QStringLiteral("Saved %1 with the %2 settings that differ from their initial "
                                    "value.")
                         .arg(QDir::toNativeSeparators(path))
                         .arg(changed));
    return true;
}

bool SettingsWindow::hasUnsavedChanges() const
{
    const QList<VeskField> fields = m_form->fields();
    for (int index = 0; index < fields.size() && index < m_savedFields.size(); ++index) {
        // Values are compared, not edits counted: a number changed from 5 to 6 and back to 5
        // leaves nothing unsaved.
        if (!sameValue(fields.at(index), m_savedFields.at(index)))
            return true;
    }
    return false;
}

QSize SettingsWindow::fullSize(const QSize &limit) const
{
    const int frame = 2 * m_scrollArea->frameWidth();
    const int scrollBar = m_scrollArea->verticalScrollBar()->sizeHint().width();
    // What the dialog needs besides the scroll area: margins, status line and buttons. It is
    // measured as a difference because the scroll area's own hint is capped and may be smaller
    // than the form. With hints 400 and 300 high, this is 100; a form 700 high and a frame of 2
    // then give 802, or 600 if the limit is 600.
    const QSize around = sizeHint() - m_scrollArea->sizeHint();
    // The previews wrap: their height depends on the width they get.
    const int formWidth = m_form->sizeHint().width();
    const int formHeight = m_form->hasHeightForWidth() ? m_form->heightForWidth(formWidth)
                                                       : m_form->sizeHint().height();
    return (QSize(formWidth + frame + scrollBar, formHeight + frame) + around).boundedTo(limit);
}

// The Close button, the quit shortcut, Escape and the window's close button all end up here, as
// QDialog turns the last two into reject(). Not calling the base method keeps the dialog open.
void SettingsWindow::reject()
{
    if (mayDropChanges())
        QDialog::reject();
}

void SettingsWindow::chooseAndOpen()
{
    // Asked before the file dialog appears. "Discard" only gives leave to go on: the edits stay in
    // the form until openFile() replaces them, so cancelling the file dialog loses nothing.
    if (!mayDropChanges())
        return;
    const QString start = m_path.isEmpty() ? QDir::currentPath() : QFileInfo(m_path).path();
    const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("Open a settings file"),
                                                      start, QLatin1String(fileFilter));
    if (path.isEmpty())
        return;
    QString error;
    if (!openFile(path, &error))
        QMessageBox::warning(this, QStringLiteral("Cannot open the settings file"), error);
}

// True only when the file was written. The buttons ignore the result, but mayDropChanges() relies
// on it. Without a path yet, the user is asked for one.
bool SettingsWindow::save()
{
    if (m_path.isEmpty())
        return saveAs();
    QString error;
    if (saveFile(m_path, &error))
        return true;
    QMessageBox::warning(this, QStringLiteral("Settings not saved"), error);
    return false;
}

bool SettingsWindow::saveAs()
{
    const QString start =
        m_path.isEmpty() ? QDir::current().filePath(QStringLiteral("room.settings.json")) : m_path;
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Save the settings as"),
                                                      start, QLatin1String(fileFilter));
    // An empty path means the file dialog was cancelled; that counts as not saved, but needs no
    // warning.
    if (path.isEmpty())
        return false;
    QString error;
    if (saveFile(path, &error))
        return true;
    QMessageBox::warning(this, QStringLiteral("Settings not saved"), error);
    return false;
}

void SettingsWindow::updateState()
{
    const QString name =
        m_path.isEmpty() ? QStringLiteral("Untitled") : QFileInfo(m_path).fileName();
    // Qt shows the [*] as an asterisk while the window is marked modified and hides it otherwise,
    // so the title has to contain it before the mark is set.
    setWindowTitle(name + QStringLiteral("[*] — ") + m_pluginName + QStringLiteral(" settings"));
    setWindowModified(hasUnsavedChanges());
}

bool SettingsWindow::mayDropChanges()
{
    if (!hasUnsavedChanges())
        return true;
    QMessageBox question(QMessageBox::Warning, QStringLiteral("Unsaved changes"),
                         QStringLiteral("The settings have changes that are not saved. Save them?"),
                         QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, this);
    // Enter saves; Escape, or closing the box, cancels and so keeps the edits.
    question.setDefaultButton(QMessageBox::Save);
    question.setEscapeButton(QMessageBox::Cancel);
    switch (question.exec()) {
    case QMessageBox::Save:
        // A failed write or a cancelled "Save as" gives false here, so the caller stops and the
        // edits remain in the form.
        return save();
    case QMessageBox::Discard:
        return true;
    default:
        return false;
    }
}

void SettingsWindow::showStatus(const QString &message) { m_status->setText(message); }
