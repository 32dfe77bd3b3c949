// Reading the host's JSON inputs: strict RFC 8259 parsing (simdjson) that also refuses
// an object holding a member twice, and the typed values read from it.
#pragma once

#include <QByteArray>
#include <QLatin1String>
#include <QString>

#include <simdjson.h>

#include <cstring>
#include <string_view>

// What is wrong with a JSON text: `what` ("unterminated string", "member \"size\" stands
// twice in one object") and, where the mistake has one place, its line and column
// (counted from 1, the column in bytes).
struct JsonMistake {
    QString what;
    bool syntax = false; // the text is no JSON at all, rather than JSON that breaks a rule
    int line = 0;        // 0: no one place
    int column = 0;
};

// The mistake in a text of one line: "invalid JSON at column 16: unterminated string".
QString inLine(const JsonMistake &mistake);
// The mistake in a file, for a message of its own: "invalid JSON at line 3, column 14:
// unterminated string".
QString inText(const JsonMistake &mistake);
// The mistake in the file `path`, placed as a compiler places it:
// "NAME:3:14: invalid JSON: unterminated string", or "NAME: ..." without one place.
QString inFile(const QString &path, const JsonMistake &mistake);

// Parses `bytes` as one JSON document into `document`, which stays valid until the
// parser's next parse. False with `mistake` saying what is wrong. A byte-order mark at
// the start is passed over. Bytes that an earlier parse has already accepted may skip
// the search for a member that stands twice.
enum class MemberNames { Check, CheckedBefore };
bool parseJson(simdjson::dom::parser &parser, const QByteArray &bytes,
               simdjson::dom::element *document, JsonMistake *mistake,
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
