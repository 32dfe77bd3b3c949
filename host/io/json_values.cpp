#include "host/io/json_values.h"

#include "host/io/json_text.h"

#include <QJsonDocument>
#include <QJsonParseError>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <limits>
#include <unordered_set>

namespace {

using simdjson::dom::element;
using simdjson::dom::element_type;

// What simdjson found wrong, for the mistakes that Qt's parser lets through (and so
// cannot place) or for any it does not name.
QString describeError(simdjson::error_code code)
{
    switch (code) {
    case simdjson::STRING_ERROR:
        return QStringLiteral("a string holds an unknown escape such as \\a, or a lone "
                              "surrogate such as \\ud800");
    case simdjson::UNESCAPED_CHARS:
        return QStringLiteral("a string holds a control character or NUL that must be "
                              "written as an escape such as \\n or \\u0000");
    case simdjson::UNCLOSED_STRING:
        return QStringLiteral("unterminated string");
    case simdjson::UTF8_ERROR:
        return QStringLiteral("invalid UTF-8");
    case simdjson::NUMBER_ERROR:
    case simdjson::NUMBER_OUT_OF_RANGE:
        return QStringLiteral("a number is malformed or out of range");
    case simdjson::DEPTH_ERROR:
        return QStringLiteral("nested too deeply");
    case simdjson::EMPTY:
        return QStringLiteral("no JSON value");
    default:
        break;
    }
    return QStringLiteral("not well-formed JSON");
}

// The first member name that stands twice in one object of `value`, depth first.
bool findDuplicateMember(const element &value, std::string_view *name)
{
    if (value.type() == element_type::ARRAY) {
        const simdjson::dom::array items = value.get_array().value_unsafe();
        for (const element item : items) {
            if (findDuplicateMember(item, name))
                return true;
        }
        return false;
    }
    if (value.type() != element_type::OBJECT)
        return false;
    const simdjson::dom::object object = value.get_object().value_unsafe();
    // Objects of a transcript hold a handful of members; a set only for large ones.
    constexpr size_t smallObject = 16;
    if (object.size() <= smallObject) {
        for (auto member = object.begin(); member != object.end(); ++member) {
            for (auto earlier = object.begin(); earlier != member; ++earlier) {
                if (sameName(earlier.key(), member.key())) {
                    *name = member.key();
                    return true;
                }
            }
        }
    } else {
        std::unordered_set<std::string_view> seen;
        for (const simdjson::dom::key_value_pair member : object) {
            if (!seen.insert(member.key).second) {
                *name = member.key;
                return true;
            }
        }
    }
    for (const simdjson::dom::key_value_pair member : object) {
        if (findDuplicateMember(member.value, name))
            return true;
    }
    return false;
}

// The line and column of the byte at `offset` (as Qt's parser counts: past the end of
// the text where it runs out), both counted from 1, the column in bytes.
void placeAt(const QByteArray &bytes, int offset, JsonMistake *mistake)
{
    const int end = std::min(std::max(offset, 0), int(bytes.size()));
    const int lineStart = bytes.lastIndexOf('\n', end - 1) + 1;
    mistake->line = int(std::count(bytes.constData(), bytes.constData() + lineStart, '\n')) + 1;
    mistake->column = end - lineStart + 1;
}

// A number as written that no reading can take for what it says: too large for a double
// or, written without a fraction or exponent, for a 64-bit integer (1e400, 2^64); or
// with digits that are not all zero but so small that it would read as 0 (1e-400).
bool isUnreadableNumber(const char *begin, const char *end)
{
    const char *at = begin;
    const bool negative = at < end && *at == '-';
    if (negative)
        ++at;
    QByteArray digits; // the integer digits, then the fraction's
    int integerDigits = 0;
    bool plainInteger = true;
    for (; at < end && std::isdigit(uchar(*at)); ++at, ++integerDigits)
        digits += *at;
    if (at < end && *at == '.') {
        plainInteger = false;
        for (++at; at < end && std::isdigit(uchar(*at)); ++at)
            digits += *at;
    }
    long long exponent = 0;
    if (at < end && (*at == 'e' || *at == 'E')) {
        plainInteger = false;
        ++at;
        const bool negativeExponent = at < end && *at == '-';
        if (at < end && (*at == '-' || *at == '+'))
            ++at;
        for (; at < end && std::isdigit(uchar(*at)); ++at)
            exponent = std::min(exponent * 10 + (*at - '0'), 100000LL);
        if (negativeExponent)
            exponent = -exponent;
    }
    int lead = -1;
    for (int index = 0; index < digits.size() && lead < 0; ++index)
        if (digits.at(index) != '0')
            lead = index;
    if (lead < 0)
        return false; // zero, however it is written
    if (plainInteger) {
        const QByteArray magnitude = digits.mid(lead);
        const QByteArray limit = negative ? "9223372036854775808" : "18446744073709551615";
        return magnitude.size() > limit.size() ||
               (magnitude.size() == limit.size() && magnitude > limit);
    }
    // The power of ten of the leading digit.
    const long long power = integerDigits - lead - 1 + exponent;
    return power > 308 || power < -307;
}

// The first number in `bytes` that cannot be read for what it says, outside strings.
bool findUnreadableNumber(const QByteArray &bytes, int *offset, QByteArray *number)
{
    const char *const begin = bytes.constData();
    const char *const end = begin + bytes.size();
    for (const char *at = begin; at < end; ++at) {
        if (*at == '"') {
            for (++at; at < end && *at != '"'; ++at)
                if (*at == '\\')
                    ++at;
            continue;
        }
        if (*at != '-' && !std::isdigit(uchar(*at)))
            continue;
        const char *tokenEnd = at;
        while (tokenEnd < end &&
               (std::isdigit(uchar(*tokenEnd)) || std::strchr("+-.eE", *tokenEnd)))
            ++tokenEnd;
        if (isUnreadableNumber(at, tokenEnd)) {
            *offset = int(at - begin);
            *number = QByteArray(at, int(tokenEnd - at));
            return true;
        }
        at = tokenEnd - 1;
    }
    return false;
}

// Whether `value` holds a number read as 0 from a text with a fraction or an exponent:
// the one way a number too small to read shows in a parsed document.
bool holdsFractionalZero(const element &value)
{
    switch (value.type()) {
    case element_type::DOUBLE:
        return value.get_double().value_unsafe() == 0.0;
    case element_type::ARRAY: {
        const simdjson::dom::array items = value.get_array().value_unsafe();
        for (const element item : items)
            if (holdsFractionalZero(item))
                return true;
        return false;
    }
    case element_type::OBJECT: {
        const simdjson::dom::object members = value.get_object().value_unsafe();
        for (const simdjson::dom::key_value_pair member : members)
            if (holdsFractionalZero(member.value))
                return true;
        return false;
    }
    default:
        return false;
    }
}

// A number that cannot be read for what it says, as the mistake it is; false when
// there is none.
bool unreadableNumberMistake(const QByteArray &bytes, JsonMistake *mistake)
{
    int offset = 0;
    QByteArray number;
    if (!findUnreadableNumber(bytes, &offset, &number))
        return false;
    *mistake = JsonMistake();
    mistake->what = QStringLiteral("the number ") + QString::fromLatin1(number) +
                    QStringLiteral(" is too large or too small to be read as it is written");
    placeAt(bytes, offset, mistake);
    return true;
}

} // namespace

bool parseJson(simdjson::dom::parser &parser, const QByteArray &bytes, element *document,
               JsonMistake *mistake, MemberNames memberNames)
{
    static const char byteOrderMark[] = "\xef\xbb\xbf";
    const int skipped = bytes.startsWith(byteOrderMark) ? 3 : 0;
    const simdjson::error_code code =
        parser.parse(bytes.constData() + skipped, size_t(bytes.size() - skipped), true)
            .get(*document);
    *mistake = JsonMistake();
    if (code != simdjson::SUCCESS) {
        // Named alike, whichever reader would have stumbled over it.
        if (unreadableNumberMistake(bytes, mistake))
            return false;
        mistake->syntax = true;
        // Qt's parser places most mistakes; those it accepts, only simdjson names.
        QJsonParseError qtError;
        QJsonDocument::fromJson(bytes, &qtError);
        if (qtError.error != QJsonParseError::NoError) {
            mistake->what = qtError.errorString();
            placeAt(bytes, qtError.offset, mistake);
        } else {
            mistake->what = describeError(code);
        }
        return false;
    }
    if (memberNames == MemberNames::CheckedBefore)
        return true;
    if (holdsFractionalZero(*document) && unreadableNumberMistake(bytes, mistake))
        return false;
    std::string_view duplicate;
    if (findDuplicateMember(*document, &duplicate)) {
        mistake->what = QStringLiteral("member ") + quoted(jsonText(duplicate)) +
                        QStringLiteral(" stands twice in one object");
        return false;
    }
    return true;
}

QString inLine(const JsonMistake &mistake)
{
    if (!mistake.syntax)
        return mistake.line == 0 ? mistake.what
                                 : mistake.what + QStringLiteral(" (column ") +
                                       QString::number(mistake.column) + QLatin1Char(')');
    if (mistake.line == 0)
        return QStringLiteral("invalid JSON: ") + mistake.what;
    return QStringLiteral("invalid JSON at column ") + QString::number(mistake.column) +
           QStringLiteral(": ") + mistake.what;
}

QString inText(const JsonMistake &mistake)
{
    if (!mistake.syntax)
        return mistake.line == 0 ? mistake.what
                                 : mistake.what + QStringLiteral(" (line %1, column %2)")
                                                      .arg(mistake.line)
                                                      .arg(mistake.column);
    if (mistake.line == 0)
        return QStringLiteral("invalid JSON: ") + mistake.what;
    return QStringLiteral("invalid JSON at line %1, column %2: ")
               .arg(mistake.line)
               .arg(mistake.column) +
           mistake.what;
}

QString inFile(const QString &path, const JsonMistake &mistake)
{
    const QString what =
        mistake.syntax ? QStringLiteral("invalid JSON: ") + mistake.what : mistake.what;
    if (mistake.line == 0)
        return path + QStringLiteral(": ") + what;
    return path + QLatin1Char(':') + QString::number(mistake.line) + QLatin1Char(':') +
           QString::number(mistake.column) + QStringLiteral(": ") + what;
}

QString jsonText(std::string_view text)
{
    static const char byteOrderMark[] = "\xef\xbb\xbf";
    if (text.size() < 3 || text.compare(0, 3, byteOrderMark) != 0)
        return QString::fromUtf8(text.data(), int(text.size()));
    return QString(QChar(0xfeff)) + QString::fromUtf8(text.data() + 3, int(text.size() - 3));
}

QString toText(const element &value)
{
    std::string_view text;
    return value.get(text) == simdjson::SUCCESS ? jsonText(text) : QString();
}

bool toInteger(const element &value, int *integer)
{
    switch (value.type()) {
    case element_type::INT64: {
        const int64_t number = value.get_int64().value_unsafe();
        if (number < std::numeric_limits<int>::min() || number > std::numeric_limits<int>::max())
            return false;
        *integer = int(number);
        return true;
    }
    case element_type::DOUBLE: {
        const double number = value.get_double().value_unsafe();
        if (std::trunc(number) != number || number < std::numeric_limits<int>::min() ||
            number > std::numeric_limits<int>::max())
            return false;
        *integer = int(number);
        return true;
    }
    default:
        break;
    }
    return false;
}

QString describeJsonValue(const element &value)
{
    switch (value.type()) {
    case element_type::NULL_VALUE:
        return QStringLiteral("null");
    case element_type::BOOL:
        return QStringLiteral("true or false");
    case element_type::INT64:
        return QStringLiteral("the number ") + QString::number(value.get_int64().value_unsafe());
    case element_type::UINT64:
        return QStringLiteral("the number ") + QString::number(value.get_uint64().value_unsafe());
    case element_type::DOUBLE:
        return QStringLiteral("the number ") +
               QString::number(value.get_double().value_unsafe(), 'g', 15);
    case element_type::STRING:
        return QStringLiteral("a string");
    case element_type::ARRAY:
        return QStringLiteral("an array");
    case element_type::OBJECT:
        return QStringLiteral("an object");
    }
    return QStringLiteral("nothing");
}
