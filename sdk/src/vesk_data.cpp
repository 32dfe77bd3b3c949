#include "vesk_data.h"
#include "vesk_host.h"

bool operator==(const VeskTextFormat &a, const VeskTextFormat &b)
{
    return a.offset == b.offset && a.length == b.length && a.color == b.color &&
           a.fontSize == b.fontSize && a.fontFamily == b.fontFamily && a.flags == b.flags;
}

VeskField VeskField::textEdit(const QString &label, const QString &key, const QString &initialText,
                              const QString &hint)
{
    VeskField field;
    field.m_kind = Kind::TextEdit;
    field.m_label = label;
    field.m_key = key;
    field.m_text = initialText;
    field.m_hint = hint;
    return field;
}

VeskField VeskField::checkBox(const QString &label, const QString &key, bool checked,
                              const QString &hint, const QStringList &stateTexts)
{
    VeskField field;
    field.m_kind = Kind::CheckBox;
    field.m_label = label;
    field.m_key = key;
    field.m_checked = checked;
    field.m_hint = hint;
    field.m_stateTexts = stateTexts;
    return field;
}

VeskField VeskField::spinBox(const QString &label, const QString &key, int maximum, int minimum,
                             int initialValue, const QString &prefix, const QString &suffix)
{
    VeskField field;
    field.m_kind = Kind::SpinBox;
    field.m_label = label;
    field.m_key = key;
    field.m_maximum = maximum;
    field.m_minimum = minimum;
    field.m_intValue = initialValue;
    field.m_hint = prefix;
    field.m_suffix = suffix;
    return field;
}

VeskField VeskField::comboBox(const QString &label, const QString &key, const QStringList &itemIds,
                              const QStringList &itemTexts, const QString &selectedId,
                              const QString &hint)
{
    VeskField field;
    field.m_kind = Kind::ComboBox;
    field.m_label = label;
    field.m_key = key;
    field.m_itemIds = itemIds;
    field.m_itemTexts = itemTexts;
    field.m_selectedId = selectedId;
    field.m_hint = hint;
    return field;
}

VeskHostFields::Kind VeskHostFields::kind(const VeskField &field)
{
    switch (field.m_kind) {
    case VeskField::Kind::TextEdit:
        return Kind::TextEdit;
    case VeskField::Kind::CheckBox:
        return Kind::CheckBox;
    case VeskField::Kind::SpinBox:
        return Kind::SpinBox;
    case VeskField::Kind::ComboBox:
        return Kind::ComboBox;
    case VeskField::Kind::None:
        break;
    }
    return Kind::None;
}

QString VeskHostFields::kindName(Kind kind)
{
    switch (kind) {
    case Kind::TextEdit:
        return QStringLiteral("text edit");
    case Kind::CheckBox:
        return QStringLiteral("check box");
    case Kind::SpinBox:
        return QStringLiteral("spin box");
    case Kind::ComboBox:
        return QStringLiteral("combo box");
    case Kind::None:
        break;
    }
    return QStringLiteral("none");
}

QString VeskHostFields::label(const VeskField &field) { return field.m_label; }
QString VeskHostFields::key(const VeskField &field) { return field.m_key; }
int VeskHostFields::minimum(const VeskField &field) { return field.m_minimum; }
int VeskHostFields::maximum(const VeskField &field) { return field.m_maximum; }
QStringList VeskHostFields::itemIds(const VeskField &field) { return field.m_itemIds; }
QStringList VeskHostFields::itemTexts(const VeskField &field) { return field.m_itemTexts; }

void VeskHostFields::setText(VeskField &field, const QString &text) { field.m_text = text; }
void VeskHostFields::setChecked(VeskField &field, bool checked) { field.m_checked = checked; }
void VeskHostFields::setIntValue(VeskField &field, int value) { field.m_intValue = value; }
void VeskHostFields::setSelectedId(VeskField &field, const QString &id) { field.m_selectedId = id; }
