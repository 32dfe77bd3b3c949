#include "settings_dialog/settings_document.h"

#include "host/session/settings_file.h"

#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <unistd.h>

bool sameValue(const VeskField &a, const VeskField &b)
{
    switch (VeskHostFields::kind(a)) {
    case VeskHostFields::Kind::TextEdit:
        return a.getText() == b.getText();
    case VeskHostFields::Kind::CheckBox:
        return a.isChecked() == b.isChecked();
    case VeskHostFields::Kind::SpinBox:
        return a.getIntValue() == b.getIntValue();
    case VeskHostFields::Kind::ComboBox:
        return a.getSelectedId() == b.getSelectedId();
    case VeskHostFields::Kind::None:
        break;
    }
    return true;
}

SettingsDocument::SettingsDocument(VeskPlugin &plugin)
    : m_plugin(plugin)
{
    VeskHost::resetSettings(m_plugin);
    m_initialFields = VeskHost::settingsFields(m_plugin);
}

bool SettingsDocument::read(const QString &path, QList<VeskField> *fields, QString *error) const
{
    QList<SettingValue> values;
    if (!readSettingsFileAt(path, m_initialFields, &values, error))
        return false;
    // Stored as vesk-host stores them, then read back as the plug-in would read them.
    applySettingValues(m_plugin, values);
    *fields = VeskHost::settingsFields(m_plugin);
    VeskHost::resetSettings(m_plugin);
    return true;
}

QList<VeskField> SettingsDocument::changedFields(const QList<VeskField> &fields) const
{
    QList<VeskField> changed;
    for (int index = 0; index < fields.size() && index < m_initialFields.size(); ++index) {
        if (!sameValue(fields.at(index), m_initialFields.at(index)))
            changed.append(fields.at(index));
    }
    return changed;
}

int SettingsDocument::changedCount(const QList<VeskField> &fields) const
{
    return changedFields(fields).size();
}

QByteArray SettingsDocument::fileText(const QList<VeskField> &fields) const
{
    return settingsFileText(changedFields(fields));
}

bool SettingsDocument::write(const QString &path, const QList<VeskField> &fields,
                             QString *error) const
{
    const QByteArray text = fileText(fields);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        *error = path + QStringLiteral(": cannot write it: ") + file.errorString();
        return false;
    }
    // commit() would miss a failure of the last write out of QFile's buffer (a full disk
    // shows there) and ignores one of the sync (where some file systems report it), then
    // puts the cut-short file in the old one's place: both are checked first.
    QString failure;
    if (file.write(text) != text.size() || !file.flush())
        failure = file.errorString();
    else if (::fdatasync(file.handle()) != 0)
        failure = QString::fromLocal8Bit(std::strerror(errno));
    if (!failure.isEmpty()) {
        *error = path + QStringLiteral(": cannot write it: ") + failure;
        file.cancelWriting();
        return false;
    }
    // Puts the new file in the old one's place once it is on the disk.
    if (!file.commit()) {
        *error = path + QStringLiteral(": cannot write it: ") + file.errorString();
        return false;
    }
    return true;
}
