#include "vesk_xml.h"
#include "vesk_host.h"

#include <QXmlStreamReader>

#include <algorithm>
#include <array>

namespace {

// A quick reading of the small elements plug-ins send, with no parser: it answers true
// only for text it can see is one well-formed element with nothing but white space
// around it. It reads start and end tags with ASCII names without a prefix, attributes
// in either quote (each name once in its element), the five predefined entities,
// character references, text and nested elements. Everything else (a comment, CDATA
// section, processing instruction or declaration, a prefix or a namespace declaration, a
// name beyond ASCII, "]" in text, deeper nesting or more attributes than a stanza holds)
// it does not read, and answers false: the parser then decides.
//
// Each step below reads one part at `at`, before `end`, and returns where the part ends;
// a step that may find no part it takes returns null then.

constexpr bool isXmlBlank(ushort unit)
{
    return unit == ' ' || unit == '\t' || unit == '\n' || unit == '\r';
}

bool isXmlCharacter(uint code)
{
    return (code >= 0x20 && code <= 0xd7ff) || code == '\t' || code == '\n' || code == '\r' ||
           (code >= 0xe000 && code <= 0xfffd) || (code >= 0x10000 && code <= 0x10ffff);
}

bool isPlainNameStart(ushort unit)
{
    return (unit >= 'a' && unit <= 'z') || (unit >= 'A' && unit <= 'Z') || unit == '_';
}

bool isPlainNameUnit(ushort unit)
{
    return isPlainNameStart(unit) || (unit >= '0' && unit <= '9') || unit == '-' || unit == '.';
}

// Where character data holds an ASCII unit as it stands: every unit from the space on
// and the three blanks, but for "<" and "&" (which start markup and references), the
// quote that ends a value, and "]" in text (which might start the "]]>" text may not hold).
enum CharacterPlace : uchar { inText = 1, inDoubleQuotes = 2, inSingleQuotes = 4 };

constexpr std::array<uchar, 128> asciiPlaces = [] {
    std::array<uchar, 128> places{};
    for (int unit = 0; unit < 128; ++unit) {
        if ((unit < 0x20 && !isXmlBlank(ushort(unit))) || unit == '<' || unit == '&')
            continue;
        places[size_t(unit)] =
            uchar((unit == ']' ? 0 : inText) | (unit == '"' ? 0 : inDoubleQuotes) |
                  (unit == '\'' ? 0 : inSingleQuotes));
    }
    return places;
}();

// The value of `unit` as a digit in `base` (10 or 16); -1 when it is none.
int digitValue(ushort unit, int base)
{
    if (unit >= '0' && unit <= '9')
        return unit - '0';
    if (base == 16 && (unit | 0x20) >= 'a' && (unit | 0x20) <= 'f')
        return (unit | 0x20) - 'a' + 10;
    return -1;
}

bool isAt(const QChar *at, const QChar *end, ushort unit)
{
    return at != end && at->unicode() == unit;
}

const QChar *takeLiteral(const QChar *at, const QChar *end, QLatin1String literal)
{
    if (end - at < literal.size())
        return nullptr;
    for (int index = 0; index < literal.size(); ++index) {
        if (at[index].unicode() != ushort(uchar(literal.data()[index])))
            return nullptr;
    }
    return at + literal.size();
}

struct Name {
    const QChar *begin = nullptr;
    const QChar *end = nullptr;

    bool is(QLatin1String literal) const { return takeLiteral(begin, end, literal) == end; }
    bool operator==(const Name &other) const
    {
        return end - begin == other.end - other.begin && std::equal(begin, end, other.begin);
    }
};

const QChar *skipBlanks(const QChar *at, const QChar *end)
{
    while (at != end && isXmlBlank(at->unicode()))
        ++at;
    return at;
}

const QChar *takeName(const QChar *at, const QChar *end, Name *name)
{
    if (at == end || !isPlainNameStart(at->unicode()))
        return nullptr;
    name->begin = at;
    ++at;
    while (at != end && isPlainNameUnit(at->unicode()))
        ++at;
    name->end = at;
    return at;
}

// An entity, or a character reference to an XML character.
const QChar *takeReference(const QChar *at, const QChar *end)
{
    static const QLatin1String entities[] = {QLatin1String("&amp;"), QLatin1String("&lt;"),
                                             QLatin1String("&gt;"), QLatin1String("&quot;"),
                                             QLatin1String("&apos;")};
    for (const QLatin1String &entity : entities) {
        if (const QChar *after = takeLiteral(at, end, entity))
            return after;
    }
    int base = 16;
    const QChar *digit = takeLiteral(at, end, QLatin1String("&#x"));
    if (digit == nullptr) {
        base = 10;
        digit = takeLiteral(at, end, QLatin1String("&#"));
    }
    if (digit == nullptr)
        return nullptr;
    // No digits give 0, which is no character either.
    uint code = 0;
    for (int value; digit != end && (value = digitValue(digit->unicode(), base)) >= 0; ++digit) {
        code = code * uint(base) + uint(value);
        if (code > 0x10ffff)
            return nullptr;
    }
    return isXmlCharacter(code) ? takeLiteral(digit, end, QLatin1String(";")) : nullptr;
}

// Characters and references, up to "<", a quote or "]" that `place` does not hold, or
// anything else this reading leaves to the parser.
const QChar *skipCharacterData(const QChar *at, const QChar *end, CharacterPlace place)
{
    while (at != end) {
        const ushort unit = at->unicode();
        if (unit < 0x80) {
            if ((asciiPlaces[unit] & place) != 0) {
                ++at;
                continue;
            }
            const QChar *afterReference = unit == '&' ? takeReference(at, end) : nullptr;
            if (afterReference == nullptr)
                break;
            at = afterReference;
        } else if (unit < 0xd800 || (unit >= 0xe000 && unit <= 0xfffd)) {
            ++at;
        } else if (QChar::isHighSurrogate(unit) && end - at >= 2 &&
                   QChar::isLowSurrogate(at[1].unicode())) {
            at += 2;
        } else {
            break;
        }
    }
    return at;
}

// The attributes of a start tag and the white space after them, up to its "/>" or ">".
const QChar *takeAttributes(const QChar *at, const QChar *end)
{
    constexpr int maxAttributes = 8;
    Name names[maxAttributes];
    for (int count = 0;; ++count) {
        const QChar *nameStart = skipBlanks(at, end);
        if (isAt(nameStart, end, '/') || isAt(nameStart, end, '>'))
            return nameStart;
        // An attribute stands after white space.
        if (nameStart == at || count == maxAttributes)
            return nullptr;
        Name &name = names[count];
        at = takeName(nameStart, end, &name);
        if (at == nullptr || name.is(QLatin1String("xmlns")) ||
            std::find(names, names + count, name) != names + count)
            return nullptr;
        at = skipBlanks(at, end);
        if (!isAt(at, end, '='))
            return nullptr;
        at = skipBlanks(at + 1, end);
        const ushort quote = isAt(at, end, '"') ? '"' : isAt(at, end, '\'') ? '\'' : 0;
        if (quote == 0)
            return nullptr;
        at = skipCharacterData(at + 1, end, quote == '"' ? inDoubleQuotes : inSingleQuotes);
        if (!isAt(at, end, quote))
            return nullptr;
        ++at;
    }
}

const QChar *takeElement(const QChar *at, const QChar *end, int depth)
{
    constexpr int maxDepth = 16;
    Name name;
    if (depth == maxDepth || !isAt(at, end, '<') ||
        (at = takeName(at + 1, end, &name)) == nullptr || (at = takeAttributes(at, end)) == nullptr)
        return nullptr;
    if (isAt(at, end, '/'))
        return takeLiteral(at, end, QLatin1String("/>"));
    ++at;
    for (;;) {
        at = skipCharacterData(at, end, inText);
        if (const QChar *endTag = takeLiteral(at, end, QLatin1String("</"))) {
            Name endName;
            at = takeName(endTag, end, &endName);
            if (at == nullptr || !(endName == name))
                return nullptr;
            at = skipBlanks(at, end);
            return isAt(at, end, '>') ? at + 1 : nullptr;
        }
        at = takeElement(at, end, depth + 1);
        if (at == nullptr)
            return nullptr;
    }
}

} // namespace

// The host sends a node's content alone, so its name, namespace and parent go unused.
VeskXmlNode::VeskXmlNode(const QString &, const QString &, VeskXmlNode *) {}

bool VeskXmlNode::setContent(const QString &xml)
{
    if (!VeskHostXml::isPlainlyOneWellFormedElement(xml) &&
        !VeskHostXml::isOneWellFormedElement(xml))
        return false;
    m_content = xml;
    return true;
}

QString VeskHostXml::content(const VeskXmlNode &node) { return node.m_content; }

bool VeskHostXml::hasOnlyPairedSurrogates(const QString &text)
{
    const int size = text.size();
    for (int i = 0; i < size; ++i) {
        const ushort unit = text.at(i).unicode();
        if (QChar::isHighSurrogate(unit)) {
            if (i + 1 == size || !QChar::isLowSurrogate(text.at(i + 1).unicode()))
                return false;
            ++i;
        } else if (QChar::isLowSurrogate(unit)) {
            return false;
        }
    }
    return true;
}

bool VeskHostXml::isOneWellFormedElement(const QString &xml)
{
    if (!hasOnlyPairedSurrogates(xml))
        return false;
    QXmlStreamReader reader(xml);
    int rootElements = 0;
    int depth = 0;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        switch (token) {
        case QXmlStreamReader::StartDocument:
            // An XML declaration is more than white space around the element.
            if (!reader.documentVersion().isEmpty())
                return false;
            break;
        case QXmlStreamReader::StartElement:
            if (depth == 0)
                ++rootElements;
            ++depth;
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            break;
        case QXmlStreamReader::Characters:
            if (depth == 0 && !reader.isWhitespace())
                return false;
            break;
        case QXmlStreamReader::EndDocument:
        case QXmlStreamReader::Invalid:
            break;
        default:
            // Comments, processing instructions and a DTD are fine inside the element
            // but not around it.
            if (depth == 0)
                return false;
            break;
        }
    }
    return !reader.hasError() && rootElements == 1;
}

bool VeskHostXml::isPlainlyOneWellFormedElement(const QString &xml)
{
    const QChar *end = xml.constData() + xml.size();
    const QChar *at = takeElement(skipBlanks(xml.constData(), end), end, 0);
    return at != nullptr && skipBlanks(at, end) == end;
}
