// What `vesk-host info` and `vesk-host settings` print about a loaded plug-in.
#pragma once

#include "vesk_plugin.h"

#include <QByteArray>
#include <QList>

// The interface version, then name, display name, version, description, author, home
// page and e-mail, one per line.
QByteArray identityReport(int apiVersion, VeskPlugin &plugin);

// Every field of the settings page in registration order, for a person.
QByteArray settingsReport(const QList<VeskField> &fields);
