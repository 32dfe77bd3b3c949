/*
 * Carries plug-in settings between JSON and the plug-in's fields. On the way in, the text is
 * parsed, each member is checked against the field of the same key, and the result is a list of
 * values that already carry their kind; applySettingValues later stores that list in the plug-in,
 * without checking again. On the way out, settingsFileText writes the current values of the fields
 * as one JSON object.
 */
#include "host/session/settings_file.h"

#include "host/io/input_file.h"
#include "host/io/json_text.h"
#include "host/io/json_values.h"

#include <QStringList>

namespace {

// The result points into `fields`, so it holds only while that list is alive and unchanged. Keys
// must match exactly, case included; the first match is taken.
const VeskField *findField(const QList<VeskField> &fields, const QString &key)
{
    for (const VeskField &field : fields) {
        if (VeskHostFields::key(field) == key)
            return &field;
    }
    return nullptr;
}

QString itemIdList(const QStringList &ids)
{
    QStringList quotedIds;
    for (const QString &id : ids)
        quotedIds << quoted(id);
    return quotedIds.join(QStringLiteral(", "));
}

// What is wrong with `value` for `field`, or an empty text when it fits.
QString checkValue(const VeskField &field, const simdjson::dom::element &value,
                   SettingValue *setting)
{
    // The kind is recorded with the value because applySettingValues chooses the setter by it. It
    // also tells which member is filled: `text` for a text edit or a combo box, `checked` or
    // `number` for the others.
    setting->kind = VeskHostFields::kind(field);
    switch (setting->kind) {
    case VeskHostFields::Kind::TextEdit:
        if (!value.is_string())
            return QStringLiteral("must be a string, not ") + describeJsonValue(value);
        setting->text = toText(value);
        return QString();
    case VeskHostFields::Kind::CheckBox:
        if (!value.is_bool())
            return QStringLiteral("must be true or false, not ") + describeJsonValue(value);
        setting->checked = value.get_bool().value_unsafe();
        return QString();
    case VeskHostFields::Kind::SpinBox: {
        const int minimum = VeskHostFields::minimum(field);
        const int maximum = VeskHostFields::maximum(field);
        const QString limits =
            QString::number(minimum) + QStringLiteral(" to ") + QString::number(maximum);
        int number = 0;
        if (!toInteger(value, &number))
            return QStringLiteral("must be an integer from ") + limits + QStringLiteral(", not ") +
                   describeJsonValue(value);
        // Both limits are allowed values. With limits 1 to 60, 60 passes and 61 gives "61 is
        // outside the limits 1 to 60", while a string gets the message above, which names the
        // whole range.
        if (number < minimum || number > maximum)
            return QString::number(number) + QStringLiteral(" is outside the limits ") + limits;
        setting->number = number;
        return QString();
    }
    case VeskHostFields::Kind::ComboBox: {
        const QStringList ids = VeskHostFields::itemIds(field);
        if (!value.is_string())
            return QStringLiteral("must be a string holding one of the item ids ") +
                   itemIdList(ids) + QStringLiteral(", not ") + describeJsonValue(value);
        const QString id = toText(value);
        // The item's id is compared, not a label shown to the user. A combo box without items
        // refuses every string.
        if (!ids.contains(id))
            return quoted(id) + QStringLiteral(" is not one of the item ids ") + itemIdList(ids);
        setting->text = id;
        return QString();
    }
    case VeskHostFields::Kind::None:
        break;
    }
    // Reached for a field of kind None: naming its key in the settings is a mistake, whatever the
    // value.
    return QStringLiteral("the field has no kind that a value could be given for");
}

} // namespace

bool checkSettingValues(const simdjson::dom::object &values, const QList<VeskField> &fields,
                        QList<SettingValue> *accepted, QString *error)
{
    // Values gather here first, so one bad member refuses them all and leaves `accepted` as it
    // was. Keys that `values` leaves out get no entry, and their fields are later left alone. A
    // key that occurs twice gets two entries, in order, so the later one is applied last.
    QList<SettingValue> checked;
    for (const simdjson::dom::key_value_pair member : values) {
        SettingValue setting;
        setting.key = jsonText(member.key);
        const VeskField *field = findField(fields, setting.key);
        if (field == nullptr) {
            *error = QStringLiteral("unknown key ") + quoted(setting.key) +
                     QStringLiteral(": the plug-in has no such setting");
            return false;
        }
        const QString wrong = checkValue(*field, member.value, &setting);
        if (!wrong.isEmpty()) {
            *error = QStringLiteral("key ") + quoted(setting.key) + QStringLiteral(": ") + wrong;
            return false;
        }
        checked.append(setting);
    }
    *accepted = checked;
    return true;
}

bool readSettingsFile(const QString &path, const QByteArray &bytes, const QList<VeskField> &fields,
                      QList<SettingValue> *accepted, QString *error)
{
    // The parser owns the memory that `document` refers to, so it must live until the values have
    // been checked.
    simdjson::dom::parser parser;
    simdjson::dom::element document;
    JsonMistake mistake;
    if (!parseJson(parser, bytes, &document, &mistake)) {
        *error = inFile(path, mistake);
        return false;
    }
    if (!document.is_object()) {
        *error = path +
                 QStringLiteral(": must hold one JSON object of setting keys and values, not ") +
                 describeJsonValue(document);
        return false;
    }
    // On failure `error` already names the key; the path is put in front, as in: settings.json:
    // key "delay": 61 is outside the limits 1 to 60.
    if (checkSettingValues(document.get_object().value_unsafe(), fields, accepted, error))
        return true;
    *error = path + QStringLiteral(": ") + *error;
    return false;
}

bool readSettingsFileAt(const QString &path, const QList<VeskField> &fields,
                        QList<SettingValue> *accepted, QString *error)
{
    // Far above any settings page's values, and a bound on what one read may take.
    constexpr int maxSettingsFileBytes = 1024 * 1024;
    QByteArray bytes;
    if (!readSmallFile(path, maxSettingsFileBytes, &bytes, error))
        return false;
    return readSettingsFile(path, bytes, fields, accepted, error);
}

// Stores the values in list order. Each field is looked up in the plug-in itself by its key, since
// the list given to the check is only read there; a key the plug-in no longer answers for is
// passed over and the rest still apply.
void applySettingValues(VeskPlugin &plugin, const QList<SettingValue> &values)
{
    for (const SettingValue &value : values) {
        VeskField *field = VeskHost::settingsField(plugin, value.key);
        if (field == nullptr)
            continue;
        switch (value.kind) {
        case VeskHostFields::Kind::TextEdit:
            VeskHostFields::setText(*field, value.text);
            break;
        case VeskHostFields::Kind::CheckBox:
            VeskHostFields::setChecked(*field, value.checked);
            break;
        case VeskHostFields::Kind::SpinBox:
            VeskHostFields::setIntValue(*field, value.number);
            break;
        case VeskHostFields::Kind::ComboBox:
            VeskHostFields::setSelectedId(*field, value.text);
            break;
        // checkSettingValues refuses this kind, so a list it accepted holds no such value.
        case VeskHostFields::Kind::None:
            break;
        }
    }
}

// Writes the fields in their list order, one to a line. A checked box "a" and a spin box "b" at 5
// give the lines {, "a": true, and "b": 5 and }, the middle two indented by four spaces.
QByteArray settingsFileText(const QList<VeskField> &fields)
{
    QByteArray text = "{";
    for (int index = 0; index < fields.size(); ++index) {
        const VeskField &field = fields.at(index);
        // The comma goes before each later member rather than after each one, because JSON allows
        // none after the last.
        text += index == 0 ? "\n    " : ",\n    ";
        appendJsonString(text, VeskHostFields::key(field));
        text += ": ";
        switch (VeskHostFields::kind(field)) {
        case VeskHostFields::Kind::TextEdit:
            appendJsonString(text, field.getText());
            break;
        case VeskHostFields::Kind::CheckBox:
            text += field.isChecked() ? "true" : "false";
            break;
        case VeskHostFields::Kind::SpinBox:
            text += QByteArray::number(field.getIntValue());
            break;
        case VeskHostFields::Kind::ComboBox:
            // The id is written because that is what checkValue expects back for a combo box.
            appendJsonString(text, field.getSelectedId());
            break;
        case VeskHostFields::Kind::None:
            // Something must follow the key and colon already written, or the text would not be
            // JSON.
            text += "null";
            break;
        }
    }
    // Without fields the brace closes on the same line, giving {} and a line end.
    text += fields.isEmpty() ? "}\n" : "\n}\n";
    return text;
}
