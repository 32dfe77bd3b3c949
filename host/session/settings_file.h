// Settings values as a settings file or a transcript's "settings" event gives them: a
// JSON object from setting keys to values, checked against the plug-in's settings page.
#pragma once

#include "vesk_host.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <simdjson.h>

// One checked value, ready to be stored in the field under `key`.
struct SettingValue {
    QString key;
    VeskHostFields::Kind kind = VeskHostFields::Kind::None;
    QString text; // a text edit's text or a combo box's item id
    bool checked = false;
    int number = 0;
};

// Checks every member of `values` against `fields` (the settings page). True with
// `accepted` filled when all are right; otherwise false and `error` says which key is
// wrong and how ("key \"tm_count\": 99 is outside the limits 1 to 30").
bool checkSettingValues(const simdjson::dom::object &values, const QList<VeskField> &fields,
                        QList<SettingValue> *accepted, QString *error);

// The same for the whole content of the settings file `path`, which must be one JSON
// object; `error` is the whole message, after the file's name ("FILE: key ...",
// "FILE:LINE:COLUMN: invalid JSON: ...").
bool readSettingsFile(const QString &path, const QByteArray &bytes, const QList<VeskField> &fields,
                      QList<SettingValue> *accepted, QString *error);

// The same for the settings file at `path`, read whole.
bool readSettingsFileAt(const QString &path, const QList<VeskField> &fields,
                        QList<SettingValue> *accepted, QString *error);

// Stores the values in the plug-in's settings; it reads them from its next read on.
void applySettingValues(VeskPlugin &plugin, const QList<SettingValue> &values);

// A settings file holding every field's current value, in registration order.
QByteArray settingsFileText(const QList<VeskField> &fields);
