/*
 * Converts a JSON number to an int where that loses nothing, and puts a value's type into words
 * for messages.
 */
#include "host/json_values.h"

#include <cmath>
#include <limits>

bool toInteger(const QJsonValue &value, int *integer)
{
    if (!value.isDouble())
        return false;
    const double number = value.toDouble();
    // The range is tested before the cast, which is undefined for a double outside int. NaN fails
    // the first comparison, as it differs from itself.
    if (std::trunc(number) != number || number < std::numeric_limits<int>::min() ||
        number > std::numeric_limits<int>::max())
        return false;
    *integer = static_cast<int>(number);
    return true;
}

QString describeJsonValue(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Null:
        return QStringLiteral("null");
    case QJsonValue::Bool:
        return QStringLiteral("true or false");
    case QJsonValue::Double:
        // Fifteen digits show 0.1 as 0.1; seventeen would give 0.10000000000000001.
        return QStringLiteral("the number ") + QString::number(value.toDouble(), 'g', 15);
    case QJsonValue::String:
        return QStringLiteral("a string");
    case QJsonValue::Array:
        return QStringLiteral("an array");
    case QJsonValue::Object:
        return QStringLiteral("an object");
    case QJsonValue::Undefined:
        break;
    }
    return QStringLiteral("nothing");
}
