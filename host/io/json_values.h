// Reading the host's JSON inputs: strict RFC 8259 parsing (simdjson) that also refuses
// an object holding a member twice, and the typed values read from it.
#pragma once

#include <QByteArray>
#include <QLatin1String>
#include <QString>

#include <simdjson.h>

#include <cstring>
#include <string_view>

// Parses `bytes` as one JSON document into `document`, which stays valid until the
// parser's next parse. False with `error` saying what is wrong ("invalid JSON at column
// 16: unterminated string", "member \"size\" stands twice in one object"); `placeWord`
// names a position in the message ("column" for a line, "byte" for a file). A byte-order
// mark at the start is passed over. Bytes that an earlier parse has already accepted
// may skip the search for a member that stands twice.
enum class MemberNames { Check, CheckedBefore };
bool parseJson(simdjson::dom::parser &parser, const QByteArray &bytes,
               simdjson::dom::element *document, QString *error, QLatin1String placeWord,
               MemberNames memberNames = MemberNames::Check);

// The text of a JSON string or member name as the parser holds it (UTF-8), every
// character kept: a leading U+FEFF too, which QString::fromUtf8 would drop.
QString jsonText(std::string_view text);

inline bool sameName(std::string_view key, std::string_view name)
{
    // Names of one length mostly differ in their first or last letter: no call then.
    return key.size() == name.size() &&
           (key.empty() || (key.front() == name.front() && key.back() == name.back() &&
                            std::memcmp(key.data(), name.data(), key.size()) == 0));
}

inline bool sameName(std::string_view key, QLatin1String name)
{
    return sameName(key, std::string_view(name.data(), size_t(name.size())));
}

// The text of a string value, or an empty text for any other value.
QString toText(const simdjson::dom::element &value);

// True when `value` is a number without a fraction that fits an int: 1e3 counts, 2.5 or
// 1e10 do not.
bool toInteger(const simdjson::dom::element &value, int *integer);

// "a string", "the number 2.5", "true or false", ...: what the value is, for a message
// that says it is wrong.
QString describeJsonValue(const simdjson::dom::element &value);
