#include "host/replay/transcript_reader.h"

#include "host/io/json_members.h"
#include "host/io/json_text.h"
#include "host/io/json_values.h"
#include "host/io/lone_surrogates.h"

#include <QPair>
#include <QVarLengthArray>

#include <algorithm>
#include <iterator>

#include <initializer_list>

namespace {

using simdjson::dom::element;
using simdjson::dom::element_type;

const QString simProtocolId = QStringLiteral("sim");

// What a line of one type must look like. `needsRunningPlugin` makes readEvent run the start-up
// rules before it reads the members. `members` does not own its array: it stays valid because the
// rows are static, and would dangle in a row built inside a function and returned.
struct EventShape {
    const char *type;
    RoomEvent::Type eventType;
    bool needsRunningPlugin;
    std::initializer_list<MemberShape> members;
};

// One row for each type a line may name; the last value of a member tells whether it is required.
// "type" itself is in no row, since eventShape checks it and passes its name to the member check
// separately. "start" says false for the running plug-in because readEvent calls startUp for it
// directly. A new row also needs its case in readEvent's switch.
const EventShape eventShapes[] = {
    {"protocol",
     RoomEvent::Type::Protocol,
     false,
     {{QLatin1String("id"), Want::Text, true},
      {QLatin1String("uid"), Want::Text, true},
      {QLatin1String("time"), Want::Text, false}}},
    {"start", RoomEvent::Type::Start, false, {{QLatin1String("time"), Want::Text, false}}},
    {"message",
     RoomEvent::Type::Message,
     true,
     {{QLatin1String("room"), Want::Text, true},
      {QLatin1String("nick"), Want::Text, true},
      {QLatin1String("text"), Want::Text, true},
      {QLatin1String("size"), Want::Integer, false},
      {QLatin1String("formats"), Want::Array, false},
      {QLatin1String("protocol"), Want::Text, false},
      {QLatin1String("time"), Want::Text, false}}},
    {"join",
     RoomEvent::Type::Join,
     true,
     {{QLatin1String("room"), Want::Text, true},
      {QLatin1String("nick"), Want::Text, true},
      {QLatin1String("status"), Want::Integer, true},
      {QLatin1String("id"), Want::Text, false},
      {QLatin1String("protocol"), Want::Text, false},
      {QLatin1String("time"), Want::Text, false}}},
    {"status",
     RoomEvent::Type::Status,
     true,
     {{QLatin1String("room"), Want::Text, true},
      {QLatin1String("nick"), Want::Text, true},
      {QLatin1String("status"), Want::Integer, true},
      {QLatin1String("protocol"), Want::Text, false},
      {QLatin1String("time"), Want::Text, false}}},
    {"settings",
     RoomEvent::Type::Settings,
     false,
     {{QLatin1String("values"), Want::Object, true}, {QLatin1String("time"), Want::Text, false}}},
    {"quit", RoomEvent::Type::Quit, true, {{QLatin1String("time"), Want::Text, false}}},
    {"unload", RoomEvent::Type::Unload, true, {{QLatin1String("time"), Want::Text, false}}},
    {"signal",
     RoomEvent::Type::Signal,
     true,
     {{QLatin1String("source"), Want::Text, true},
      {QLatin1String("name"), Want::Text, true},
      {QLatin1String("args"), Want::Array, true},
      {QLatin1String("time"), Want::Text, false}}},
};

// The members of a format run are all optional, so `{}` is a valid run made of defaults. The
// eventShapes rows check only that "formats" is an array; its contents are checked against this
// table.
const MemberShape formatRunMembers[] = {
    {QLatin1String("offset"), Want::Integer, false},
    {QLatin1String("length"), Want::Integer, false},
    {QLatin1String("color"), Want::Text, false},
    {QLatin1String("size"), Want::Integer, false},
    {QLatin1String("family"), Want::Text, false},
    {QLatin1String("flags"), Want::Integer, false},
};

// Serves both a message's "formats" and a signal's formats argument; `where` is the path put in
// errors, so the first run of the second argument is named args[1].formats[0]. `checkedBefore`
// skips only the member check, not the test for an object. An empty array gives an empty list, not
// a default run. On failure the runs before the bad one stay in `formats`.
bool readFormatRuns(const simdjson::dom::array &runs, const QString &where, bool checkedBefore,
                    QList<VeskTextFormat> *formats, QString *error)
{
    formats->clear();
    int index = 0;
    for (const element value : runs) {
        const auto what = [&] {
            return where + QLatin1Char('[') + QString::number(index) + QLatin1Char(']');
        };
        if (!value.is_object()) {
            *error = what() + QStringLiteral(" must be a format run object, not ") +
                     describeJsonValue(value);
            return false;
        }
        const JsonMembers members(value.get_object().value_unsafe());
        const auto describe = [&] { return QStringLiteral("format run ") + what(); };
        if (!checkedBefore && !members.check(formatRunMembers, describe, error))
            return false;
        // A member that is left out takes its value from the default run, so a run that gives only
        // "length" still has a color, size and family.
        const VeskTextFormat defaults = defaultFormatRun();
        VeskTextFormat run;
        run.offset = members.integer("offset", defaults.offset);
        run.length = members.integer("length", defaults.length);
        run.color = members.text("color", defaults.color);
        run.fontSize = members.integer("size", defaults.fontSize);
        run.fontFamily = members.text("family", defaults.fontFamily);
        run.flags = members.integer("flags", defaults.flags);
        formats->append(run);
        ++index;
    }
    return true;
}

// The shape of the event that `members` stand for, its members checked against it when
// `checkMembers`; null with `error` set when the type or a member is wrong.
const EventShape *eventShape(const JsonMembers &members, bool checkMembers, QString *error)
{
    const element *typeValue = members.value("type");
    if (typeValue == nullptr) {
        *error = QStringLiteral("an event needs the member \"type\"");
        return nullptr;
    }
    // No table row covers "type", so its kind is tested here; get_string().value_unsafe() below is
    // valid only for a string.
    if (!typeValue->is_string()) {
        *error = QStringLiteral("member \"type\" must be a string, not ") +
                 describeJsonValue(*typeValue);
        return nullptr;
    }
    const std::string_view type = typeValue->get_string().value_unsafe();
    const EventShape *shape = nullptr;
    // The type names in the table are unique, so going on after a match cannot change the result.
    // The pointer returned leads into the static table and stays valid.
    for (const EventShape &candidate : eventShapes) {
        if (type == candidate.type)
            shape = &candidate;
    }
    if (shape == nullptr) {
        *error = QStringLiteral("unknown event type ") + quoted(jsonText(type));
        return nullptr;
    }
    const auto describe = [&] {
        return QStringLiteral("a ") + quoted(jsonText(type)) + QStringLiteral(" event");
    };
    if (checkMembers && !members.check(shape->members, describe, error, QLatin1String("type")))
        return nullptr;
    return shape;
}

// The members of a message, join or status event but its protocol. With `checkOnly` the
// texts that only a replay uses are not made; `checkedBefore` as for readFormatRuns.
bool readRoomMembers(const JsonMembers &members, bool checkOnly, bool checkedBefore,
                     RoomEvent *event, QString *error)
{
    if (!checkOnly) {
        event->room = members.text("room");
        event->nick = members.text("nick");
    }
    if (event->type != RoomEvent::Type::Message) {
        event->status = members.integer("status", 0);
        // A join without "id" uses the nick as the member id. This reads event->nick, so the nick
        // must have been set above.
        if (event->type == RoomEvent::Type::Join && !checkOnly)
            event->memberId = members.text("id", event->nick);
        return true;
    }
    if (!checkOnly)
        event->text = members.text("text");
    // The formats come from one of three sources: "formats" gives its own runs, "size": 14 gives
    // one default run of size 14, and neither gives one default run of size 10. Both together are
    // refused, as neither could take precedence without dropping the other.
    const bool hasSize = members.contains("size");
    const bool hasFormats = members.contains("formats");
    if (hasSize && hasFormats) {
        *error = QStringLiteral("members \"size\" and \"formats\" cannot stand together: "
                                "\"size\" is short for one format run");
        return false;
    }
    // Runs even when only checking, because mistakes inside the array are found nowhere else.
    if (hasFormats)
        return readFormatRuns(members.value("formats")->get_array().value_unsafe(),
                              QStringLiteral("formats"), checkedBefore, &event->formats, error);
    if (!checkOnly)
        event->formats = {defaultFormatRun(members.integer("size", 10))};
    return true;
}

void restoreLoneSurrogates(QList<VeskTextFormat> &formats)
{
    for (VeskTextFormat &run : formats) {
        decodeLoneSurrogates(run.color);
        decodeLoneSurrogates(run.fontFamily);
    }
}

void restoreLoneSurrogates(RoomEvent *event)
{
    for (QString *text : {&event->protocol, &event->uid, &event->room, &event->nick, &event->text,
                          &event->time, &event->memberId, &event->source, &event->signal})
        decodeLoneSurrogates(*text);
    restoreLoneSurrogates(event->formats);
    for (SettingValue &value : event->settings)
        decodeLoneSurrogates(value.text);
    for (SignalArgument &argument : event->arguments) {
        decodeLoneSurrogates(argument.text);
        restoreLoneSurrogates(argument.formats);
    }
}

} // namespace

TranscriptReader::TranscriptReader(const QList<VeskField> &settingsFields)
    : m_settingsFields(settingsFields)
{}

// Follows the start-up as far as the protocols go: if none was registered by then, "sim" is. A
// transcript that opens with a message may therefore name "sim", but after a "protocol" event with
// the id "x" only "x" is known and "sim" is refused. Later calls do nothing, so a second "start"
// or a protocol added afterwards changes nothing here.
void TranscriptReader::startUp()
{
    if (m_started)
        return;
    m_started = true;
    if (m_protocols.isEmpty())
        m_protocols.insert(simProtocolId);
}

TranscriptReader::Outcome TranscriptReader::readLine(const QByteArray &line, RoomEvent *event,
                                                     QString *error)
{
    // Counted before any test, so blank and refused lines have numbers too and errors match the
    // line numbers an editor shows.
    ++m_lineNumber;
    // The limit itself is allowed: 1048576 bytes pass and 1048577 are refused. This comes first so
    // that no later step works through an overlong line.
    if (line.size() > maxTranscriptLineBytes) {
        *error = QStringLiteral("the line is longer than ") +
                 QString::number(maxTranscriptLineBytes) + QStringLiteral(" bytes");
        return Outcome::Error;
    }
    if (line.trimmed().isEmpty())
        return Outcome::Blank;

    // Lone surrogates (a recording keeps every nick and text as it came) go through the
    // parser as stand-ins.
    QByteArray encoded;
    bool standIns = false;
    // The cheaper question comes first, so the line is copied only when it may need encoding.
    // `standIns` then decides both which bytes are parsed and whether the event is decoded
    // afterwards.
    if (mayHoldLoneSurrogates(line)) {
        encoded = line;
        standIns = encodeLoneSurrogates(encoded);
    }
    element document;
    JsonMistake mistake;
    if (!parseJson(m_parser, standIns ? encoded : line, &document, &mistake,
                   m_readChecked ? MemberNames::CheckedBefore : MemberNames::Check)) {
        *error = inLine(mistake);
        return Outcome::Error;
    }
    if (!document.is_object()) {
        *error =
            QStringLiteral("an event must be a JSON object, not ") + describeJsonValue(document);
        return Outcome::Error;
    }
    *event = RoomEvent();
    // The event has just been reset because callers may pass the same one for each line; readEvent
    // appends to `arguments` without clearing it. After an Error the event may be partly filled
    // and is not to be used.
    event->line = m_lineNumber;
    if (!readEvent(document.get_object().value_unsafe(), event, error))
        return Outcome::Error;
    if (standIns)
        restoreLoneSurrogates(event);
    return Outcome::Event;
}

// Fills `event` from a parsed object and updates the reader's state on the way. The order matters:
// the shape is checked first, then the start-up runs, then protocols are looked up. If the lookup
// came before startUp, an opening message naming "sim" would be refused.
bool TranscriptReader::readEvent(const simdjson::dom::object &object, RoomEvent *event,
                                 QString *error)
{
    const JsonMembers members(object);
    const EventShape *shape = eventShape(members, !m_readChecked, error);
    if (shape == nullptr)
        return false;
    // The host starts the plug-in right before the first event that needs it running,
    // and protocols named from here on must be registered by then.
    if (shape->needsRunningPlugin)
        startUp();

    event->type = shape->eventType;
    if (!m_checkOnly)
        event->time = members.text("time");
    switch (event->type) {
    case RoomEvent::Type::Protocol:
        event->protocol = members.text("id");
        event->uid = members.text("uid");
        // Refusing the empty id keeps it out of m_protocols. An empty event->protocol can then
        // mean the first one registered, and isRegistered can rely on "" not being found.
        if (event->protocol.isEmpty()) {
            *error = QStringLiteral("member \"id\" of a \"protocol\" event cannot be empty: a "
                                    "protocol id is never the empty string");
            return false;
        }
        m_protocols.insert(event->protocol);
        return true;
    case RoomEvent::Type::Start:
        startUp();
        return true;
    case RoomEvent::Type::Message:
    case RoomEvent::Type::Join:
    case RoomEvent::Type::Status:
        // Read even when only checking, since the lookup needs it. Only a member that is present
        // is looked up: leaving it out is valid, while an explicit "" is an error.
        event->protocol = members.text("protocol");
        if (members.contains("protocol") &&
            !isRegistered(event->protocol, QStringLiteral("member \"protocol\""), error))
            return false;
        return readRoomMembers(members, m_checkOnly, m_readChecked, event, error);
    case RoomEvent::Type::Settings:
        if (!checkSettingValues(members.value("values")->get_object().value_unsafe(),
                                m_settingsFields, &event->settings, error)) {
            error->prepend(QStringLiteral("settings: "));
            return false;
        }
        return true;
    case RoomEvent::Type::Quit:
    case RoomEvent::Type::Unload:
    // No row of eventShapes has this type, so no line can produce it.
    case RoomEvent::Type::End:
        return true;
    case RoomEvent::Type::Signal:
        break;
    }
    event->source = members.text("source");
    event->signal = members.text("name");
    const simdjson::dom::array args = members.value("args")->get_array().value_unsafe();
    int index = 0;
    for (const element value : args) {
        SignalArgument argument;
        if (!readSignalArgument(value, index++, &argument, error))
            return false;
        event->arguments.append(argument);
    }
    return true;
}

// Looks the id up among those registered up to this line, so a "protocol" event further down does
// not help. `where` is used only in the message for an empty id.
bool TranscriptReader::isRegistered(const QString &protocol, const QString &where,
                                    QString *error) const
{
    if (m_protocols.contains(protocol))
        return true;
    if (protocol.isEmpty())
        *error = where + QStringLiteral(" cannot be empty: a protocol id is never the empty "
                                        "string");
    else
        *error = QStringLiteral("protocol ") + quoted(protocol) +
                 QStringLiteral(" is not registered by this line");
    return false;
}

// Picks the argument's kind from its JSON type: null, string, integer, or an object whose single
// key names the kind. For example, {"account": "x"} becomes an Account with the text "x" if "x" is
// registered. A value that toInteger refuses goes on to the object test and, failing that, to the
// general error at the end.
bool TranscriptReader::readSignalArgument(const element &value, int index, SignalArgument *argument,
                                          QString *error) const
{
    const QString where = QStringLiteral("args[") + QString::number(index) + QLatin1Char(']');
    if (value.is_null()) {
        argument->kind = SignalArgument::Kind::Empty;
    } else if (value.is_string()) {
        argument->kind = SignalArgument::Kind::Text;
        argument->text = toText(value);
    } else if (toInteger(value, &argument->integer)) {
        // An object with no key or with several fails the size test and gets the general error, so
        // taking the first pair below is valid.
        argument->kind = SignalArgument::Kind::Integer;
    } else if (value.is_object() && value.get_object().value_unsafe().size() == 1) {
        const simdjson::dom::object object = value.get_object().value_unsafe();
        const simdjson::dom::key_value_pair holder = *object.begin();
        const QString key = jsonText(holder.key);
        const element held = holder.value;
        if (key == QLatin1String("account") || key == QLatin1String("plugin")) {
            if (!held.is_string()) {
                *error = where + QStringLiteral(": ") + quoted(key) +
                         QStringLiteral(" must name a protocol with a string, not ") +
                         describeJsonValue(held);
                return false;
            }
            argument->kind = key == QLatin1String("account") ? SignalArgument::Kind::Account
                                                             : SignalArgument::Kind::Plugin;
            argument->text = toText(held);
            // The message from isRegistered does not say which argument is meant, so the place
            // goes in front, as in "args[2]: protocol ...".
            if (!isRegistered(argument->text, quoted(key), error)) {
                error->prepend(where + QStringLiteral(": "));
                return false;
            }
        } else if (key == QLatin1String("formats")) {
            if (!held.is_array()) {
                *error = where + QStringLiteral(": \"formats\" must be an array, not ") +
                         describeJsonValue(held);
                return false;
            }
            argument->kind = SignalArgument::Kind::Formats;
            if (!readFormatRuns(held.get_array().value_unsafe(), where + QStringLiteral(".formats"),
                                m_readChecked, &argument->formats, error))
                return false;
        } else {
            *error = where + QStringLiteral(": unknown argument kind ") + quoted(key) +
                     QStringLiteral(" (one of \"account\", \"plugin\", \"formats\")");
            return false;
        }
    } else {
        *error = where +
                 QStringLiteral(": must be a string, an integer, null or an object "
                                "holding one of \"account\", \"plugin\" or \"formats\", "
                                "not ") +
                 describeJsonValue(value);
        return false;
    }
    return true;
}
