// Reading the typed values of the host's JSON inputs.
#pragma once

#include <QJsonValue>
#include <QString>

// True when `value` is a number without a fraction that fits an int; JSON knows only
// doubles, so 1e3 counts and 2.5 or 1e10 do not.
bool toInteger(const QJsonValue &value, int *integer);

// "a string", "the number 2.5", "true or false", ...: what the value is, for a message
// that says it is wrong.
QString describeJsonValue(const QJsonValue &value);
