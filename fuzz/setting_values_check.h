// What any settings value vesk-host accepted must satisfy, whatever input it came from.
#pragma once

#include "host/session/settings_file.h"

#include <QJsonObject>
#include <QList>

// Aborts unless `accepted` holds exactly the members of `values`, each for a field of
// the settings page, of that field's kind and within its limits or items; then stores
// them in the plug-in and reads each back through the plug-in's own getter.
void checkAcceptedValues(const QJsonObject &values, const QList<SettingValue> &accepted,
                         const QList<VeskField> &fields);
