/*
 * Gives JsonMembers::check its verdict on whether a value has the kind its table asks for, and the
 * words for that kind when it has not.
 */
#include "host/io/json_members.h"

QString wantName(Want want)
{
    switch (want) {
    case Want::Text:
        return QStringLiteral("a string");
    case Want::Integer:
        return QStringLiteral("an integer");
    case Want::Array:
        return QStringLiteral("an array");
    case Want::Object:
        return QStringLiteral("an object");
    }
    return QString();
}

bool fits(const simdjson::dom::element &value, Want want)
{
    // toInteger needs a place to write, but only its verdict counts: 1e3 fits, 2.5 does not.
    int ignored = 0;
    switch (want) {
    case Want::Text:
        return value.is_string();
    case Want::Integer:
        return toInteger(value, &ignored);
    case Want::Array:
        return value.is_array();
    case Want::Object:
        return value.is_object();
    }
    return false;
}
