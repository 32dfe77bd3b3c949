/*
 * Builds settings fields, and lets the host read their descriptions and change their values. A
 * factory fills in a description, has it placed in a fresh data block and then sets the one value
 * its kind uses. Copies of a field share that block; reads leave it shared, while writes go
 * through ownData(), which separates the field from its copies first.
 */
#include "vesk_data.h"
#include "vesk_host.h"

bool operator==(const VeskTextFormat &a, const VeskTextFormat &b)
{
    return a.offset == b.offset && a.length == b.length && a.color == b.color &&
           a.fontSize == b.fontSize && a.fontFamily == b.fontFamily && a.flags == b.flags;
}

// Gives the description a data block of its own, with the values still at their defaults. The
// factories then set the initial value without a copy, since nothing else shares the block yet.
VeskField VeskField::described(Description description)
{
    VeskField field;
    field.ownData().description = std::move(description);
    return field;
}

const VeskField::Description &VeskField::description() const
{
    // A field without data has no description to refer to, so this static one stands in and the
    // returned reference stays valid.
    static const Description none;
    return d ? d->description : none;
}

VeskField::Data &VeskField::ownData()
{
    if (!d)
        d = new Data;
    // Dereferencing the non-const shared pointer detaches: if other copies hold the block, it is
    // cloned first and they keep the old one.
    return *d;
}

VeskField VeskField::textEdit(const QString &label, const QString &key, const QString &initialText,
                              const QString &hint)
{
    Description description;
    description.kind = Kind::TextEdit;
    description.label = label;
    description.key = key;
    description.hint = hint;
    VeskField field = described(std::move(description));
    field.ownData().text = initialText;
    return field;
}

VeskField VeskField::checkBox(const QString &label, const QString &key, bool checked,
                              const QString &hint, const QStringList &stateTexts)
{
    Description description;
    description.kind = Kind::CheckBox;
    description.label = label;
    description.key = key;
    description.hint = hint;
    description.stateTexts = stateTexts;
    VeskField field = described(std::move(description));
    field.ownData().checked = checked;
    return field;
}

// The maximum comes before the minimum: passing 10, 1, 5 gives the range 1 to 10 with the value 5.
// The prefix is kept in the description's hint, and the initial value is not compared with the
// range.
VeskField VeskField::spinBox(const QString &label, const QString &key, int maximum, int minimum,
                             int initialValue, const QString &prefix, const QString &suffix)
{
    Description description;
    description.kind = Kind::SpinBox;
    description.label = label;
    description.key = key;
    description.maximum = maximum;
    description.minimum = minimum;
    description.hint = prefix;
    description.suffix = suffix;
    VeskField field = described(std::move(description));
    field.ownData().intValue = initialValue;
    return field;
}

// Ids and texts are stored as two separate lists; neither their lengths nor the presence of
// selectedId among the ids is checked here.
VeskField VeskField::comboBox(const QString &label, const QString &key, const QStringList &itemIds,
                              const QStringList &itemTexts, const QString &selectedId,
                              const QString &hint)
{
    Description description;
    description.kind = Kind::ComboBox;
    description.label = label;
    description.key = key;
    description.itemIds = itemIds;
    description.itemTexts = itemTexts;
    description.hint = hint;
    VeskField field = described(std::move(description));
    field.ownData().selectedId = selectedId;
    return field;
}

// Translates the field's private kind into the host's public one, so a new kind has to be added to
// both enums and to this switch.
VeskHostFields::Kind VeskHostFields::kind(const VeskField &field)
{
    switch (field.description().kind) {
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

QString VeskHostFields::label(const VeskField &field) { return field.description().label; }
QString VeskHostFields::key(const VeskField &field) { return field.description().key; }
int VeskHostFields::minimum(const VeskField &field) { return field.description().minimum; }
int VeskHostFields::maximum(const VeskField &field) { return field.description().maximum; }
QStringList VeskHostFields::itemIds(const VeskField &field) { return field.description().itemIds; }
QStringList VeskHostFields::itemTexts(const VeskField &field)
{
    return field.description().itemTexts;
}

// The setters change only the field they are given: a copy taken earlier keeps its old value.
// VeskHost::resetSettings relies on this, because the registered and current fields start out
// sharing data. The field's kind is not checked.
void VeskHostFields::setText(VeskField &field, const QString &text) { field.ownData().text = text; }
void VeskHostFields::setChecked(VeskField &field, bool checked)
{
    field.ownData().checked = checked;
}
// The number is stored as given, without applying the range: 99 stays 99 in a field whose maximum
// is 10.
void VeskHostFields::setIntValue(VeskField &field, int value) { field.ownData().intValue = value; }
void VeskHostFields::setSelectedId(VeskField &field, const QString &id)
{
    field.ownData().selectedId = id;
}
