/*
 * Turns a room event into one JSON object on one line, and plug-in fields into a settings event
 * that can be written the same way. appendTranscriptLine picks the members by event type and hands
 * nested lists to the append helpers, which share one JsonLine over the caller's buffer. JsonLine
 * keeps that buffer larger than its text while writing and trims it when destroyed, so the buffer
 * is not to be read or changed by others until then. Members come out in a fixed order: the type
 * first, the type's own members next, the time last.
 */
#include "host/replay/transcript_writer.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <type_traits>

namespace {

const char hexDigits[] = "0123456789abcdef";

// The code units below 0x80 that JSON strings carry as they are.
struct PlainAscii {
    // Indexed by code unit, so a unit must be tested to be below 0x80 before it is looked up here.
    bool plain[0x80] = {};
    // Runs at compile time: control characters stay false from the initializer, and the loop
    // starts at the space. 0x7f counts as plain, as JSON does not require it to be escaped.
    constexpr PlainAscii()
    {
        for (int unit = 0x20; unit < 0x80; ++unit)
            plain[unit] = unit != '"' && unit != '\\';
    }
};
constexpr PlainAscii plainAscii;

// A line being written at the end of a buffer, through a pointer into room made ahead:
// the buffer's own appends check and grow it for every piece.
class JsonLine {
public:
    // Writing starts after whatever the buffer already holds, so earlier content stays in front of
    // the new line.
    explicit JsonLine(QByteArray &out)
        : m_out(out)
        , m_size(out.size())
    {}
    // Cuts off the room made ahead but never filled. Without it the buffer would end in leftover
    // bytes after the closing brace.
    ~JsonLine() { m_out.resize(m_size); }
    // Two writers over one buffer would each keep a length of their own and trim the other's text
    // away.
    JsonLine(const JsonLine &) = delete;
    JsonLine &operator=(const JsonLine &) = delete;

    // For string literals only: N counts the terminating zero, which is left out. The bytes go in
    // unescaped, so they must already be valid JSON.
    template <int N>
    void raw(const char (&bytes)[N])
    {
        std::memcpy(room(N - 1), bytes, N - 1);
        m_size += N - 1;
    }
    void raw(char byte)
    {
        *room(1) = byte;
        ++m_size;
    }
    void string(const QString &text);
    void number(int value)
    {
        // The longest int, -2147483648, takes 11 characters, so 12 bytes suffice and to_chars
        // cannot run out of room.
        char *at = room(12);
        // The new length is measured from the buffer's start. That holds because room() has
        // already done any reallocation, and nothing moves the buffer between the two.
        m_size = int(std::to_chars(at, at + 12, value).ptr - m_out.constData());
    }
    // A member after an earlier one: a comma, the name, and the value.
    template <int N, typename Value>
    void member(const char (&name)[N], const Value &value)
    {
        raw(',');
        raw('"');
        raw(name);
        raw('"');
        raw(':');
        // Chosen at compile time by the exact type: an int becomes a bare number, and anything
        // else must convert to a QString.
        if constexpr (std::is_same_v<Value, int>)
            number(value);
        else
            string(value);
    }

private:
    // `bytes` free bytes at the line's end.
    char *room(int bytes)
    {
        // At least doubling keeps the number of reallocations low. From an empty buffer, the 8
        // bytes of {"type": make it 8 long; a text of four units then asks for 26, and max(34, 16)
        // makes it 34. The pointer returned is good only until the next call, which may move the
        // buffer.
        if (m_size + bytes > m_out.size())
            m_out.resize(std::max(m_size + bytes, 2 * m_out.size()));
        return m_out.data() + m_size;
    }

    QByteArray &m_out;
    // The length of the text written so far; the buffer's own size is at least this while the
    // writer lives.
    int m_size;
};

char *putUnicodeEscape(char *at, ushort unit)
{
    *at++ = '\\';
    *at++ = 'u';
    // Takes the four hex digits from the highest down: for 0xd83d the shifts 12, 8, 4 and 0 give
    // d, 8, 3 and d.
    for (int shift = 12; shift >= 0; shift -= 4)
        *at++ = hexDigits[(unit >> shift) & 0xf];
    return at;
}

// A code unit below 0x80 that JSON escapes.
char *putEscapedAscii(char *at, ushort unit)
{
    const char escaped = unit == '"'    ? '"'
                         : unit == '\\' ? '\\'
                         : unit == '\n' ? 'n'
                         : unit == '\r' ? 'r'
                         : unit == '\t' ? 't'
                                        : 0;
    if (escaped == 0)
        return putUnicodeEscape(at, unit);
    *at++ = '\\';
    *at++ = escaped;
    return at;
}

// `text` as a JSON string in UTF-8, quotes included, in one pass over its code units:
// the bytes of appendJsonString (host/io/json_text.h), a lone surrogate an escape of its
// own, without its conversion to UTF-8 and its escaping as two steps.
void JsonLine::string(const QString &text)
{
    // Room for the worst case is claimed once, so the loop writes without checks. A surrogate pair
    // takes 4 bytes for two units and other unescaped units at most 3, well within six each.
    const int size = text.size();
    // At most six bytes a unit (an escape), and the quotes.
    char *const begin = room(6 * size + 2);
    char *at = begin;
    *at++ = '"';
    const ushort *units = text.utf16();
    for (int index = 0; index < size; ++index) {
        const ushort unit = units[index];
        if (unit < 0x80) {
            if (plainAscii.plain[unit])
                *at++ = char(unit);
            else
                at = putEscapedAscii(at, unit);
        } else if (unit < 0x800) {
            *at++ = char(0xc0 | (unit >> 6));
            *at++ = char(0x80 | (unit & 0x3f));
        } else if (QChar::isHighSurrogate(unit) && index + 1 < size &&
                   QChar::isLowSurrogate(units[index + 1])) {
            // Takes both units, moving the index past the low one. The pair d83d de00 gives code
            // 0x1f600 and the bytes f0 9f 98 80.
            const uint code = QChar::surrogateToUcs4(unit, units[++index]);
            *at++ = char(0xf0 | (code >> 18));
            *at++ = char(0x80 | ((code >> 12) & 0x3f));
            *at++ = char(0x80 | ((code >> 6) & 0x3f));
            *at++ = char(0x80 | (code & 0x3f));
        } else if (QChar::isSurrogate(unit)) {
            // Reached only by a surrogate without its partner, such as a high one at the very end.
            // UTF-8 has no form for it, and the escape lets it survive being read back.
            at = putUnicodeEscape(at, unit);
        } else {
            *at++ = char(0xe0 | (unit >> 12));
            *at++ = char(0x80 | ((unit >> 6) & 0x3f));
            *at++ = char(0x80 | (unit & 0x3f));
        }
    }
    *at++ = '"';
    // Only the bytes really used count; the rest of the claimed room is overwritten by the next
    // piece.
    m_size += int(at - begin);
}

void appendFormatRuns(JsonLine &out, const QList<VeskTextFormat> &formats)
{
    out.raw('[');
    for (int index = 0; index < formats.size(); ++index) {
        const VeskTextFormat &run = formats.at(index);
        if (index > 0)
            out.raw(',');
        // The first member is written by hand, since member() puts a comma in front.
        out.raw("{\"offset\":");
        out.number(run.offset);
        out.member("length", run.length);
        out.member("color", run.color);
        out.member("size", run.fontSize);
        out.member("family", run.fontFamily);
        out.member("flags", run.flags);
        out.raw('}');
    }
    out.raw(']');
}

void appendSettingValues(JsonLine &out, const QList<SettingValue> &values)
{
    // Starts with a comma because the type member comes before it. The order of the list is kept,
    // and an empty list gives an empty object.
    out.raw(",\"values\":{");
    for (int index = 0; index < values.size(); ++index) {
        const SettingValue &value = values.at(index);
        if (index > 0)
            out.raw(',');
        out.string(value.key);
        out.raw(':');
        // The kind alone decides which of the value's members is read and its JSON type: true or
        // false, a number or a string.
        switch (value.kind) {
        case VeskHostFields::Kind::CheckBox:
            if (value.checked)
                out.raw("true");
            else
                out.raw("false");
            break;
        case VeskHostFields::Kind::SpinBox:
            out.number(value.number);
            break;
        case VeskHostFields::Kind::TextEdit:
        case VeskHostFields::Kind::ComboBox:
        case VeskHostFields::Kind::None:
            out.string(value.text);
            break;
        }
    }
    out.raw('}');
}

void appendSignalArguments(JsonLine &out, const QList<SignalArgument> &arguments)
{
    out.raw(",\"args\":[");
    for (int index = 0; index < arguments.size(); ++index) {
        const SignalArgument &argument = arguments.at(index);
        if (index > 0)
            out.raw(',');
        // Texts, numbers and null stand bare. Accounts, plug-ins and format runs are wrapped in a
        // one-member object, as an account's id would otherwise look like a plain text.
        switch (argument.kind) {
        case SignalArgument::Kind::Empty:
            out.raw("null");
            break;
        case SignalArgument::Kind::Text:
            out.string(argument.text);
            break;
        case SignalArgument::Kind::Integer:
            out.number(argument.integer);
            break;
        case SignalArgument::Kind::Account:
            out.raw("{\"account\":");
            out.string(argument.text);
            out.raw('}');
            break;
        case SignalArgument::Kind::Plugin:
            out.raw("{\"plugin\":");
            out.string(argument.text);
            out.raw('}');
            break;
        case SignalArgument::Kind::Formats:
            out.raw("{\"formats\":");
            appendFormatRuns(out, argument.formats);
            out.raw('}');
            break;
        }
    }
    out.raw(']');
}

// The members of a message, join or status event after its type.
void appendRoomMembers(JsonLine &out, const RoomEvent &event)
{
    out.member("room", event.room);
    out.member("nick", event.nick);
    switch (event.type) {
    case RoomEvent::Type::Message:
        out.member("text", event.text);
        out.raw(",\"formats\":");
        appendFormatRuns(out, event.formats);
        break;
    case RoomEvent::Type::Join:
        out.member("status", event.status);
        out.member("id", event.memberId);
        break;
    // Only status events get here, as the caller sends just three types to this function.
    default:
        out.member("status", event.status);
        break;
    }
    // Left out when empty, which HostSession takes to mean the first protocol registered.
    if (!event.protocol.isEmpty())
        out.member("protocol", event.protocol);
}

} // namespace

QByteArray transcriptLine(const RoomEvent &event, const QString &time)
{
    QByteArray line;
    appendTranscriptLine(line, event, time);
    return line;
}

void appendTranscriptLine(QByteArray &line, const RoomEvent &event, const QString &time)
{
    // Must come before the writer is made and the first brace goes out, so that the buffer is left
    // exactly as it was.
    if (event.type == RoomEvent::Type::End)
        return;
    JsonLine out(line);
    out.raw("{\"type\":");
    out.string(roomEventTypeName(event.type));
    switch (event.type) {
    case RoomEvent::Type::Protocol:
        out.member("id", event.protocol);
        out.member("uid", event.uid);
        break;
    case RoomEvent::Type::Message:
    case RoomEvent::Type::Join:
    case RoomEvent::Type::Status:
        appendRoomMembers(out, event);
        break;
    case RoomEvent::Type::Settings:
        appendSettingValues(out, event.settings);
        break;
    case RoomEvent::Type::Signal:
        out.member("source", event.source);
        out.member("name", event.signal);
        appendSignalArguments(out, event.arguments);
        break;
    case RoomEvent::Type::Start:
    case RoomEvent::Type::Quit:
    case RoomEvent::Type::Unload:
    case RoomEvent::Type::End:
        break;
    }
    // A message with an empty time of its own gets no time member, even when the caller passes
    // one.
    const QString &when = event.type == RoomEvent::Type::Message ? event.time : time;
    if (!when.isEmpty())
        out.member("time", when);
    out.raw('}');
}

// Fields keep their order, and each value is read from the live field at the moment of the call.
RoomEvent settingsEvent(const QList<VeskField> &fields)
{
    RoomEvent event;
    event.type = RoomEvent::Type::Settings;
    for (const VeskField &field : fields) {
        SettingValue value;
        value.key = VeskHostFields::key(field);
        value.kind = VeskHostFields::kind(field);
        switch (value.kind) {
        case VeskHostFields::Kind::TextEdit:
            value.text = field.getText();
            break;
        case VeskHostFields::Kind::CheckBox:
            value.checked = field.isChecked();
            break;
        case VeskHostFields::Kind::SpinBox:
            value.number = field.getIntValue();
            break;
        case VeskHostFields::Kind::ComboBox:
            value.text = field.getSelectedId();
            break;
        case VeskHostFields::Kind::None:
            // Continues the loop over the fields, not the switch, so a field without a value never
            // reaches the append below.
            continue;
        }
        event.settings.append(value);
    }
    return event;
}
