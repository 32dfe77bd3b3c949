/*
 * Turns transcript lines, one JSON object each, into checked events. readTranscript() cuts the
 * bytes into lines and hands them in order to one TranscriptReader, whose readLine() parses the
 * JSON and whose readEvent() picks the row of the shape table for the event's type, checks the
 * members against it and fills the event. The order matters because the reader remembers the
 * protocols named so far and whether the plug-in would be running, and later lines are checked
 * against both. Reading ends at the first wrong line.
 */
#include "host/transcript_reader.h"

#include "host/json_values.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QPair>
#include <QVarLengthArray>

#include <algorithm>
#include <iterator>

#include <initializer_list>

namespace {

// Registered by startUp() when no "protocol" event came before the start, so that a transcript
// which names no protocol still has one.
const QString simProtocolId = QStringLiteral("sim");

enum class Want { Text, Integer, Array, Object };

struct MemberShape {
    QLatin1String name;
    Want want;
    bool required;
};

// What one event type looks like: the name in the file, the value it becomes, whether it implies a
// running plug-in, and its members besides "type".
struct EventShape {
    const char *type;
    TranscriptEvent::Type eventType;
    bool needsRunningPlugin;
    // An initializer_list owns nothing. The arrays behind these lists live as long as the table
    // because they are written inside its initialiser; a list assigned later from a temporary
    // would dangle.
    std::initializer_list<MemberShape> members;
};

// This table decides what is accepted, while readEvent() decides what is kept: a member added here
// passes the check but is lost unless it is also copied into the event there. "settings" does not
// imply a running plug-in, so a "protocol" line after it can still come before the start.
const EventShape eventShapes[] = {
    {"protocol",
     TranscriptEvent::Type::Protocol,
     false,
     {{QLatin1String("id"), Want::Text, true}, {QLatin1String("uid"), Want::Text, true}}},
    {"start", TranscriptEvent::Type::Start, false, {}},
    {"message",
     TranscriptEvent::Type::Message,
     true,
     {{QLatin1String("room"), Want::Text, true},
      {QLatin1String("nick"), Want::Text, true},
      {QLatin1String("text"), Want::Text, true},
      {QLatin1String("size"), Want::Integer, false},
      {QLatin1String("formats"), Want::Array, false},
      {QLatin1String("protocol"), Want::Text, false},
      {QLatin1String("time"), Want::Text, false}}},
    {"join",
     TranscriptEvent::Type::Join,
     true,
     {{QLatin1String("room"), Want::Text, true},
      {QLatin1String("nick"), Want::Text, true},
      {QLatin1String("status"), Want::Integer, true},
      {QLatin1String("id"), Want::Text, false},
      {QLatin1String("protocol"), Want::Text, false}}},
    {"status",
     TranscriptEvent::Type::Status,
     true,
     {{QLatin1String("room"), Want::Text, true},
      {QLatin1String("nick"), Want::Text, true},
      {QLatin1String("status"), Want::Integer, true},
      {QLatin1String("protocol"), Want::Text, false}}},
    {"settings",
     TranscriptEvent::Type::Settings,
     false,
     {{QLatin1String("values"), Want::Object, true}}},
    {"quit", TranscriptEvent::Type::Quit, true, {}},
    {"unload", TranscriptEvent::Type::Unload, true, {}},
    {"signal",
     TranscriptEvent::Type::Signal,
     true,
     {{QLatin1String("source"), Want::Text, true},
      {QLatin1String("name"), Want::Text, true},
      {QLatin1String("args"), Want::Array, true}}},
};

// Nothing is required here, so an empty object is a valid run made wholly of the defaults.
const MemberShape formatRunMembers[] = {
    {QLatin1String("offset"), Want::Integer, false},
    {QLatin1String("length"), Want::Integer, false},
    {QLatin1String("color"), Want::Text, false},
    {QLatin1String("size"), Want::Integer, false},
    {QLatin1String("family"), Want::Text, false},
    {QLatin1String("flags"), Want::Integer, false},
};

QString quoted(const QString &text) { return QLatin1Char('"') + text + QLatin1Char('"'); }
QString quoted(QLatin1String text) { return quoted(QString(text)); }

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

// Uses the same toInteger() as Members::integer(), so that the check and the later conversion
// agree on what an integer is. The converted number itself is not needed here.
bool fits(const QJsonValue &value, Want want)
{
    int ignored = 0;
    switch (want) {
    case Want::Text:
        return value.isString();
    case Want::Integer:
        return toInteger(value, &ignored);
    case Want::Array:
        return value.isArray();
    case Want::Object:
        return value.isObject();
    }
    return false;
}

// The members of one JSON object, taken out once: looking them up by name in the
// object itself costs a conversion of every key for every lookup.
class Members {
public:
    explicit Members(const QJsonObject &object)
    {
        for (auto member = object.begin(); member != object.end(); ++member)
            m_members.append({member.key(), member.value()});
    }

    // Gives Undefined for an absent name. A member written as null is found and therefore counts
    // as present, both here and in contains().
    QJsonValue value(QLatin1String name) const
    {
        for (const auto &member : m_members) {
            if (member.first == name)
                return member.second;
        }
        return QJsonValue(QJsonValue::Undefined);
    }

    QJsonValue value(const char *name) const { return value(QLatin1String(name)); }
    bool contains(const char *name) const { return !value(name).isUndefined(); }

    // Once check() has passed, the value is known to be a string if it is there, so the fallback
    // then means that an optional member was left out.
    QString text(const char *name, const QString &fallback = QString()) const
    {
        const QJsonValue found = value(name);
        return found.isString() ? found.toString() : fallback;
    }

    int integer(const char *name, int fallback) const
    {
        // The variable starts as the fallback and the result of toInteger() is not looked at: the
        // fallback stands unless a number is written over it.
        int integer = fallback;
        toInteger(value(name), &integer);
        return integer;
    }

    // Checks the members against `shapes`: nothing unknown, nothing required missing,
    // every value of its kind. `describe()` names the object in a message, built only
    // when one is needed; `checkedBefore` is a member that the caller has looked at.
    template <typename Shapes, typename Describe>
    bool check(const Shapes &shapes, const Describe &describe, QString *error,
               QLatin1String checkedBefore = QLatin1String()) const
    {
        // Unknown names are looked for first, so a misspelt member is reported as such and not as
        // a missing one: a "message" with "rom" in place of "room" gives: unknown member "rom" in
        // a "message" event.
        for (const auto &member : m_members) {
            const bool known =
                std::any_of(std::begin(shapes), std::end(shapes),
                            [&](const MemberShape &shape) { return member.first == shape.name; });
            if (known || (checkedBefore.size() > 0 && member.first == checkedBefore))
                continue;
            *error = QStringLiteral("unknown member ") + quoted(member.first) +
                     QStringLiteral(" in ") + describe();
            return false;
        }
        // Goes by the shapes and not by the members, since only this way a required member that is
        // absent is noticed. An optional one is skipped when absent but must be of its kind when
        // given.
        for (const MemberShape &shape : shapes) {
            const QJsonValue found = value(shape.name);
            if (found.isUndefined()) {
                if (!shape.required)
                    continue;
                *error = describe() + QStringLiteral(" needs the member ") + quoted(shape.name);
                return false;
            }
            if (!fits(found, shape.want)) {
                *error = QStringLiteral("member ") + quoted(shape.name) + QStringLiteral(" of ") +
                         describe() + QStringLiteral(" must be ") + wantName(shape.want) +
                         QStringLiteral(", not ") + describeJsonValue(found);
                return false;
            }
        }
        return true;
    }

private:
    // Eight is the most names that a shape in the table allows, the seven of "message" and "type"
    // itself, so the pairs of a valid event fit without a separate heap allocation for the array.
    QVarLengthArray<QPair<QString, QJsonValue>, 8> m_members;
};

// Replaces the content of `formats` with the runs read. `where` is the path of the array in the
// event and each message adds the index to it, as in "format run args[0].formats[1]". On failure
// the runs before the wrong one remain in the list, so the caller must go by the result.
bool readFormatRuns(const QJsonArray &runs, const QString &where, QList<VeskTextFormat> *formats,
                    QString *error)
{
    formats->clear();
    for (int index = 0; index < runs.size(); ++index) {
        const auto what = [&] {
            return where + QLatin1Char('[') + QString::number(index) + QLatin1Char(']');
        };
        const QJsonValue value = runs.at(index);
        if (!value.isObject()) {
            *error = what() + QStringLiteral(" must be a format run object, not ") +
                     describeJsonValue(value);
            return false;
        }
        const Members members(value.toObject());
        const auto describe = [&] { return QStringLiteral("format run ") + what(); };
        if (!members.check(formatRunMembers, describe, error))
            return false;
        // A run needs to give only what differs from the defaults: {"offset": 3, "size": 14}
        // becomes offset 3, length 0, colour #000000, size 14, family Arial and flags 0.
        const VeskTextFormat defaults = defaultFormatRun();
        VeskTextFormat run;
        run.offset = members.integer("offset", defaults.offset);
        run.length = members.integer("length", defaults.length);
        run.color = members.text("color", defaults.color);
        run.fontSize = members.integer("size", defaults.fontSize);
        run.fontFamily = members.text("family", defaults.fontFamily);
        run.flags = members.integer("flags", defaults.flags);
        formats->append(run);
    }
    return true;
}

} // namespace

// The one source of default formatting, used both for members left out of a run and for a message
// that comes without "formats". Changing a value here changes what existing transcripts mean.
VeskTextFormat defaultFormatRun()
{
    VeskTextFormat run;
    run.offset = 0;
    run.length = 0;
    run.color = QStringLiteral("#000000");
    run.fontSize = 10;
    run.fontFamily = QStringLiteral("Arial");
    run.flags = 0;
    return run;
}

TranscriptReader::TranscriptReader(const QList<VeskField> &settingsFields)
    : m_settingsFields(settingsFields)
{}

// Marks the plug-in as running; further calls do nothing. The fallback protocol is added only if
// none has been named by now: a "protocol" line before the start keeps "sim" out, whereas one
// after it is added beside "sim".
void TranscriptReader::startUp()
{
    if (m_started)
        return;
    m_started = true;
    if (m_protocols.isEmpty())
        m_protocols.insert(simProtocolId);
}

// Must be called for each line in turn, blank ones included, because the line number counts calls.
// `event` is reset only once the line has proved to be a JSON object; for a blank line or an
// earlier error it keeps its old content. After an error in readEvent() it may be partly filled.
TranscriptReader::Outcome TranscriptReader::readLine(const QByteArray &line, TranscriptEvent *event,
                                                     QString *error)
{
    ++m_lineNumber;
    // Tested before anything looks at the content, so an overlong line of nothing but spaces is an
    // error and not blank. A line of exactly the limit still passes.
    if (line.size() > maxTranscriptLineBytes) {
        *error = QStringLiteral("the line is longer than ") +
                 QString::number(maxTranscriptLineBytes) + QStringLiteral(" bytes");
        return Outcome::Error;
    }
    if (line.trimmed().isEmpty())
        return Outcome::Blank;

    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(line, &parseError);
    // The parser's offset counts bytes from zero, so a fault in the first byte is column 1. After
    // non-ASCII text the column is larger than the number of characters.
    if (document.isNull()) {
        *error = QStringLiteral("invalid JSON at column ") +
                 QString::number(parseError.offset + 1) + QStringLiteral(": ") +
                 parseError.errorString();
        return Outcome::Error;
    }
    // fromJson() takes only an object or an array at the top level, so a document that is neither
    // null nor an object can only be an array.
    if (!document.isObject()) {
        *error = QStringLiteral("an event must be a JSON object, not an array");
        return Outcome::Error;
    }
    *event = TranscriptEvent();
    event->line = m_lineNumber;
    return readEvent(document.object(), event, error) ? Outcome::Event : Outcome::Error;
}

bool TranscriptReader::readEvent(const QJsonObject &object, TranscriptEvent *event, QString *error)
{
    const Members members(object);
    // "type" has to be read by hand before the other members because it selects the shape they are
    // checked against. It is then passed to check() as already seen, since the shapes do not list
    // it.
    const QJsonValue typeValue = members.value("type");
    if (typeValue.isUndefined()) {
        *error = QStringLiteral("an event needs the member \"type\"");
        return false;
    }
    if (!typeValue.isString()) {
        *error =
            QStringLiteral("member \"type\" must be a string, not ") + describeJsonValue(typeValue);
        return false;
    }
    const QString type = typeValue.toString();
    const EventShape *shape = nullptr;
    for (const EventShape &candidate : eventShapes) {
        if (type == QLatin1String(candidate.type))
            shape = &candidate;
    }
    if (shape == nullptr) {
        *error = QStringLiteral("unknown event type ") + quoted(type);
        return false;
    }
    const auto describe = [&] {
        return QStringLiteral("a ") + quoted(type) + QStringLiteral(" event");
    };
    // Past this point required members are present and given ones are of their kinds, so the code
    // below converts without testing again. The check also comes before startUp(), so a malformed
    // event does not start the plug-in.
    if (!members.check(shape->members, describe, error, QLatin1String("type")))
        return false;

    // The host starts the plug-in right before the first event that needs it running,
    // and protocols named from here on must be registered by then.
    if (shape->needsRunningPlugin)
        startUp();

    event->type = shape->eventType;
    // The cases that return are complete. Message, Join and Status leave the switch and share the
    // code after it, as all three have a room, a nick and an optional protocol.
    switch (event->type) {
    case TranscriptEvent::Type::Protocol:
        event->protocol = members.text("id");
        event->uid = members.text("uid");
        m_protocols.insert(event->protocol);
        return true;
    case TranscriptEvent::Type::Start:
        startUp();
        return true;
    case TranscriptEvent::Type::Message:
    case TranscriptEvent::Type::Join:
    case TranscriptEvent::Type::Status:
        break;
    case TranscriptEvent::Type::Settings:
        // The values are checked against the settings page now and travel inside the event, so a
        // wrong key is reported with its line before any event is played from the result.
        if (!checkSettingValues(members.value("values").toObject(), m_settingsFields,
                                &event->settings, error)) {
            error->prepend(QStringLiteral("settings: "));
            return false;
        }
        return true;
    case TranscriptEvent::Type::Quit:
    case TranscriptEvent::Type::Unload:
        return true;
    case TranscriptEvent::Type::Signal: {
        event->source = members.text("source");
        event->signal = members.text("name");
        const QJsonArray args = members.value("args").toArray();
        // The arguments keep the order of the array. Those before a wrong one are already in the
        // event when the error is returned.
        for (int index = 0; index < args.size(); ++index) {
            SignalArgument argument;
            if (!readSignalArgument(args.at(index), index, &argument, error))
                return false;
            event->arguments.append(argument);
        }
        return true;
    }
    }

    // message, join and status
    event->room = members.text("room");
    event->nick = members.text("nick");
    event->protocol = members.text("protocol");
    // Looked up only when the member is given; without it the protocol stays empty and is
    // accepted. startUp() has run by now, so "sim" is found here if no other protocol was named
    // before the start.
    if (members.contains("protocol") && !isRegistered(event->protocol, error))
        return false;
    if (event->type == TranscriptEvent::Type::Message) {
        event->text = members.text("text");
        event->time = members.text("time");
        // Presence has to be asked for separately, because integer() gives the same answer for a
        // size left out and for one equal to the default.
        const bool hasSize = members.contains("size");
        const bool hasFormats = members.contains("formats");
        if (hasSize && hasFormats) {
            *error = QStringLiteral("members \"size\" and \"formats\" cannot stand together: "
                                    "\"size\" is short for one format run");
            return false;
        }
        if (hasFormats) {
            if (!readFormatRuns(members.value("formats").toArray(), QStringLiteral("formats"),
                                &event->formats, error))
                return false;
        } else {
            // "size": 14 gives one default run with font size 14, and a message with neither
            // member gets one of size 10. An empty "formats" array goes the other way and leaves
            // the message without runs.
            VeskTextFormat run = defaultFormatRun();
            run.fontSize = members.integer("size", run.fontSize);
            event->formats = {run};
        }
    } else {
        event->status = members.integer("status", 0);
        // The member id is optional; the nick stands in for it when it is left out.
        if (event->type == TranscriptEvent::Type::Join)
            event->memberId = members.text("id", event->nick);
    }
    return true;
}

// The answer depends on the lines read so far: a protocol named further down the transcript is not
// known yet.
bool TranscriptReader::isRegistered(const QString &protocol, QString *error) const
{
    if (m_protocols.contains(protocol))
        return true;
    *error = QStringLiteral("protocol ") + quoted(protocol) +
             QStringLiteral(" is not registered by this line");
    return false;
}

// The JSON kind of the value selects the kind of argument. Plain values stand for themselves; what
// JSON has no kind for is wrapped in an object with a single key. `index` serves only to name the
// argument in messages, as in "args[2]".
bool TranscriptReader::readSignalArgument(const QJsonValue &value, int index,
                                          SignalArgument *argument, QString *error) const
{
    const QString where = QStringLiteral("args[") + QString::number(index) + QLatin1Char(']');
    if (value.isNull()) {
        argument->kind = SignalArgument::Kind::Empty;
    } else if (value.isString()) {
        argument->kind = SignalArgument::Kind::Text;
        argument->text = value.toString();
    } else if (toInteger(value, &argument->integer)) {
        argument->kind = SignalArgument::Kind::Integer;
    } else if (value.isObject() && value.toObject().size() == 1) {
        // There is exactly one member, its key giving the kind and its value the content:
        // {"account": "sim"} becomes an Account argument with the text "sim", provided that
        // protocol is registered. An object with two keys never gets here and is refused by the
        // last branch.
        const QJsonObject holder = value.toObject();
        const QString key = holder.begin().key();
        const QJsonValue held = holder.begin().value();
        if (key == QLatin1String("account") || key == QLatin1String("plugin")) {
            if (!held.isString()) {
                *error = where + QStringLiteral(": ") + quoted(key) +
                         QStringLiteral(" must name a protocol with a string, not ") +
                         describeJsonValue(held);
                return false;
            }
            argument->kind = key == QLatin1String("account") ? SignalArgument::Kind::Account
                                                             : SignalArgument::Kind::Plugin;
            argument->text = held.toString();
            if (!isRegistered(argument->text, error)) {
                error->prepend(where + QStringLiteral(": "));
                return false;
            }
        } else if (key == QLatin1String("formats")) {
            if (!held.isArray()) {
                *error = where + QStringLiteral(": \"formats\" must be an array, not ") +
                         describeJsonValue(held);
                return false;
            }
            argument->kind = SignalArgument::Kind::Formats;
            if (!readFormatRuns(held.toArray(), where + QStringLiteral(".formats"),
                                &argument->formats, error))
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

// Returns the events up to the first error together with the error and its line number, so events
// being present does not mean that the whole transcript was read.
TranscriptRead readTranscript(const QByteArray &bytes, const QList<VeskField> &settingsFields)
{
    TranscriptRead read;
    TranscriptReader reader(settingsFields);
    int begin = 0;
    while (begin < bytes.size()) {
        // The last line may lack its newline, and a final newline does not start another line. For
        // the three bytes "a\nb", the lines are 0 to 1 and 2 to 3; then `begin` is 4 and the loop
        // ends.
        int end = bytes.indexOf('\n', begin);
        if (end < 0)
            end = bytes.size();
        TranscriptEvent event;
        QString error;
        switch (reader.readLine(bytes.mid(begin, end - begin), &event, &error)) {
        case TranscriptReader::Outcome::Event:
            read.events.append(event);
            break;
        case TranscriptReader::Outcome::Blank:
            break;
        case TranscriptReader::Outcome::Error:
            read.errorLine = reader.lineNumber();
            read.error = error;
            return read;
        }
        begin = end + 1;
    }
    return read;
}
