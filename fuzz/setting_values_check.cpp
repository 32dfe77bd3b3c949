/*
 * Tests accepted settings twice over: first against the JSON members and the page's fields, then
 * by storing them in the process-wide plug-in and comparing what it returns. The order matters,
 * since only values that passed the first loop reach the plug-in. The plug-in's settings are reset
 * at the end, so a caller should not count on settings it stored there before the call.
 */
#include "fuzz/setting_values_check.h"

#include "fuzz/violation.h"

#include "plugin/kestrix_plugin.h"

#include <QSet>

namespace {

const VeskField *fieldFor(const QList<VeskField> &fields, const QString &key)
{
    for (const VeskField &field : fields) {
        if (VeskHostFields::key(field) == key)
            return &field;
    }
    return nullptr;
}

} // namespace

void checkAcceptedValues(const QJsonObject &values, const QList<SettingValue> &accepted,
                         const QList<VeskField> &fields)
{
    // Equal sizes, together with the loop's test that no key is foreign or repeated, make the two
    // key sets the same: for members a and b, accepting a twice has the right size but fails on
    // the second a.
    if (accepted.size() != values.size())
        violation(QStringLiteral("%1 members, %2 values accepted")
                      .arg(values.size())
                      .arg(accepted.size()));
    QSet<QString> keys;
    for (const SettingValue &value : accepted) {
        if (!values.contains(value.key) || keys.contains(value.key))
            violation(
                QStringLiteral("accepted \"%1\" once too often or from nowhere").arg(value.key));
        keys.insert(value.key);
        const VeskField *field = fieldFor(fields, value.key);
        // violation() does not return, so field is not null below.
        if (field == nullptr)
            violation(QStringLiteral("accepted the unknown key \"%1\"").arg(value.key));
        if (value.kind != VeskHostFields::kind(*field))
            violation(QStringLiteral("accepted \"%1\" as another kind of field").arg(value.key));
        if (value.kind == VeskHostFields::Kind::SpinBox &&
            (value.number < VeskHostFields::minimum(*field) ||
             value.number > VeskHostFields::maximum(*field)))
            violation(QStringLiteral("accepted %1 for \"%2\" outside its limits")
                          .arg(value.number)
                          .arg(value.key));
        if (value.kind == VeskHostFields::Kind::ComboBox &&
            !VeskHostFields::itemIds(*field).contains(value.text))
            violation(
                QStringLiteral("accepted the id \"%1\" for \"%2\"").arg(value.text, value.key));
    }

    applySettingValues(kestrixPlugin, accepted);
    // A second loop, so that a value overwritten by a later one is noticed too.
    for (const SettingValue &value : accepted) {
        const VeskField stored = kestrixPlugin.getPluginPref(value.key);
        // Stays false for Kind::None, so a value of that kind is reported.
        bool same = false;
        switch (value.kind) {
        case VeskHostFields::Kind::TextEdit:
            same = stored.getText() == value.text;
            break;
        case VeskHostFields::Kind::CheckBox:
            same = stored.isChecked() == value.checked;
            break;
        case VeskHostFields::Kind::SpinBox:
            same = stored.getIntValue() == value.number;
            break;
        case VeskHostFields::Kind::ComboBox:
            same = stored.getSelectedId() == value.text;
            break;
        case VeskHostFields::Kind::None:
            break;
        }
        if (!same)
            violation(QStringLiteral("the plug-in reads \"%1\" back otherwise").arg(value.key));
    }
    VeskHost::resetSettings(kestrixPlugin);
}
