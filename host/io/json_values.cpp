#include "host/io/json_values.h"

#include "host/io/json_text.h"

#include <QJsonDocument>
#include <QJsonParseError>

#include <algorithm>
#include <cmath>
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
    std::string_view duplicate;
    if (memberNames == MemberNames::Check && findDuplicateMember(*document, &duplicate)) {
        mistake->what = QStringLiteral("member ") + quoted(jsonText(duplicate)) +
                        QStringLiteral(" stands twice in one object");
        return false;
    }
    return true;
}

QString inLine(const JsonMistake &mistake)
{
    if (!mistake.syntax)
        return mistake.what;
    if (mistake.line == 0)
        return QStringLiteral("invalid JSON: ") + mistake.what;
    return QStringLiteral("invalid JSON at column ") + QString::number(mistake.column) +
           QStringLiteral(": ") + mistake.what;
}

QString inText(const JsonMistake &mistake)
{
    if (!mistake.syntax)
        return mistake.what;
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
