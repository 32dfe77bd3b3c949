#include "transcript_reader.h"

#include "json_values.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <initializer_list>

namespace {

const QString simProtocolId = QStringLiteral("sim");

enum class Want { Text, Integer, Array, Object };

struct MemberSpec {
    const char *name;
    Want want;
    bool required;
};

struct EventSpec {
    const char *type;
    TranscriptEvent::Type eventType;
    bool needsRunningPlugin;
    std::initializer_list<MemberSpec> members;
};

const EventSpec eventSpecs[] = {
    {"protocol",
     TranscriptEvent::Type::Protocol,
     false,
     {{"id", Want::Text, true}, {"uid", Want::Text, true}}},
    {"start", TranscriptEvent::Type::Start, false, {}},
    {"message",
     TranscriptEvent::Type::Message,
     true,
     {{"room", Want::Text, true},
      {"nick", Want::Text, true},
      {"text", Want::Text, true},
      {"size", Want::Integer, false},
      {"formats", Want::Array, false},
      {"protocol", Want::Text, false},
      {"time", Want::Text, false}}},
    {"join",
     TranscriptEvent::Type::Join,
     true,
     {{"room", Want::Text, true},
      {"nick", Want::Text, true},
      {"status", Want::Integer, true},
      {"id", Want::Text, false},
      {"protocol", Want::Text, false}}},
    {"status",
     TranscriptEvent::Type::Status,
     true,
     {{"room", Want::Text, true},
      {"nick", Want::Text, true},
      {"status", Want::Integer, true},
      {"protocol", Want::Text, false}}},
    {"settings", TranscriptEvent::Type::Settings, false, {{"values", Want::Object, true}}},
    {"quit", TranscriptEvent::Type::Quit, true, {}},
    {"unload", TranscriptEvent::Type::Unload, true, {}},
    {"signal",
     TranscriptEvent::Type::Signal,
     true,
     {{"source", Want::Text, true}, {"name", Want::Text, true}, {"args", Want::Array, true}}},
};

const MemberSpec formatRunMembers[] = {
    {"offset", Want::Integer, false}, {"length", Want::Integer, false},
    {"color", Want::Text, false},     {"size", Want::Integer, false},
    {"family", Want::Text, false},    {"flags", Want::Integer, false},
};

QString quoted(const QString &text) { return QLatin1Char('"') + text + QLatin1Char('"'); }
QString quoted(const char *text) { return quoted(QLatin1String(text)); }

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

QString describeValue(const QJsonValue &value)
{
    if (value.isDouble())
        return QString::number(value.toDouble(), 'g', 15);
    return describeJsonType(value);
}

// Checks the members of `object` against `specs`: nothing unknown, nothing required
// missing, every value of its kind. `what` names the object in the message;
// `checkedBefore` is a member that the caller has looked at already.
template <typename Specs>
bool checkMembers(const QJsonObject &object, const Specs &specs, const QString &what,
                  QString *error, const char *checkedBefore = nullptr)
{
    for (auto member = object.begin(); member != object.end(); ++member) {
        const MemberSpec *spec = nullptr;
        for (const MemberSpec &candidate : specs) {
            if (member.key() == QLatin1String(candidate.name))
                spec = &candidate;
        }
        if (checkedBefore != nullptr && member.key() == QLatin1String(checkedBefore))
            continue;
        if (spec == nullptr) {
            *error = QStringLiteral("unknown member ") + quoted(member.key()) +
                     QStringLiteral(" in ") + what;
            return false;
        }
    }
    for (const MemberSpec &spec : specs) {
        const QJsonValue value = object.value(QLatin1String(spec.name));
        if (value.isUndefined()) {
            if (!spec.required)
                continue;
            *error = what + QStringLiteral(" needs the member ") + quoted(spec.name);
            return false;
        }
        if (!fits(value, spec.want)) {
            *error = QStringLiteral("member ") + quoted(spec.name) + QStringLiteral(" of ") + what +
                     QStringLiteral(" must be ") + wantName(spec.want) + QStringLiteral(", not ") +
                     describeValue(value);
            return false;
        }
    }
    return true;
}

int integerMember(const QJsonObject &object, const char *name, int fallback)
{
    int integer = fallback;
    toInteger(object.value(QLatin1String(name)), &integer);
    return integer;
}

QString textMember(const QJsonObject &object, const char *name, const QString &fallback)
{
    const QJsonValue value = object.value(QLatin1String(name));
    return value.isString() ? value.toString() : fallback;
}

bool readFormatRuns(const QJsonArray &runs, const QString &where, QList<VeskTextFormat> *formats,
                    QString *error)
{
    formats->clear();
    for (int index = 0; index < runs.size(); ++index) {
        const QString what = where + QLatin1Char('[') + QString::number(index) + QLatin1Char(']');
        const QJsonValue value = runs.at(index);
        if (!value.isObject()) {
            *error =
                what + QStringLiteral(" must be a format run object, not ") + describeValue(value);
            return false;
        }
        const QJsonObject object = value.toObject();
        if (!checkMembers(object, formatRunMembers, QStringLiteral("format run ") + what, error))
            return false;
        const VeskTextFormat defaults = defaultFormatRun();
        VeskTextFormat run;
        run.offset = integerMember(object, "offset", defaults.offset);
        run.length = integerMember(object, "length", defaults.length);
        run.color = textMember(object, "color", defaults.color);
        run.fontSize = integerMember(object, "size", defaults.fontSize);
        run.fontFamily = textMember(object, "family", defaults.fontFamily);
        run.flags = integerMember(object, "flags", defaults.flags);
        formats->append(run);
    }
    return true;
}

} // namespace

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

void TranscriptReader::startUp()
{
    if (m_started)
        return;
    m_started = true;
    if (m_protocols.isEmpty())
        m_protocols.insert(simProtocolId);
}

TranscriptReader::Outcome TranscriptReader::readLine(const QByteArray &line, TranscriptEvent *event,
                                                     QString *error)
{
    ++m_lineNumber;
    if (line.size() > maxTranscriptLineBytes) {
        *error = QStringLiteral("the line is longer than ") +
                 QString::number(maxTranscriptLineBytes) + QStringLiteral(" bytes");
        return Outcome::Error;
    }
    if (line.trimmed().isEmpty())
        return Outcome::Blank;

    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(line, &parseError);
    if (document.isNull()) {
        *error = QStringLiteral("invalid JSON at column ") +
                 QString::number(parseError.offset + 1) + QStringLiteral(": ") +
                 parseError.errorString();
        return Outcome::Error;
    }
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
    const QJsonValue typeValue = object.value(QLatin1String("type"));
    if (typeValue.isUndefined()) {
        *error = QStringLiteral("an event needs the member \"type\"");
        return false;
    }
    if (!typeValue.isString()) {
        *error =
            QStringLiteral("member \"type\" must be a string, not ") + describeValue(typeValue);
        return false;
    }
    const QString type = typeValue.toString();
    const EventSpec *spec = nullptr;
    for (const EventSpec &candidate : eventSpecs) {
        if (type == QLatin1String(candidate.type))
            spec = &candidate;
    }
    if (spec == nullptr) {
        *error = QStringLiteral("unknown event type ") + quoted(type);
        return false;
    }
    const QString what = QStringLiteral("a ") + quoted(type) + QStringLiteral(" event");
    if (!checkMembers(object, spec->members, what, error, "type"))
        return false;

    // The host starts the plug-in right before the first event that needs it running,
    // and protocols named from here on must be registered by then.
    if (spec->needsRunningPlugin)
        startUp();

    event->type = spec->eventType;
    const auto registered = [&](const QString &id) {
        if (m_protocols.contains(id))
            return true;
        *error = QStringLiteral("protocol ") + quoted(id) +
                 QStringLiteral(" is not registered by this line");
        return false;
    };

    switch (event->type) {
    case TranscriptEvent::Type::Protocol:
        event->protocol = object.value(QLatin1String("id")).toString();
        event->uid = object.value(QLatin1String("uid")).toString();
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
        if (!checkSettingValues(object.value(QLatin1String("values")).toObject(), m_settingsFields,
                                &event->settings, error)) {
            error->prepend(QStringLiteral("settings: "));
            return false;
        }
        return true;
    case TranscriptEvent::Type::Quit:
    case TranscriptEvent::Type::Unload:
        return true;
    case TranscriptEvent::Type::Signal: {
        event->source = object.value(QLatin1String("source")).toString();
        event->signal = object.value(QLatin1String("name")).toString();
        const QJsonArray args = object.value(QLatin1String("args")).toArray();
        for (int index = 0; index < args.size(); ++index) {
            const QString where =
                QStringLiteral("args[") + QString::number(index) + QLatin1Char(']');
            const QJsonValue value = args.at(index);
            SignalArgument argument;
            if (value.isNull()) {
                argument.kind = SignalArgument::Kind::Empty;
            } else if (value.isString()) {
                argument.kind = SignalArgument::Kind::Text;
                argument.text = value.toString();
            } else if (toInteger(value, &argument.integer)) {
                argument.kind = SignalArgument::Kind::Integer;
            } else if (value.isObject() && value.toObject().size() == 1) {
                const QJsonObject holder = value.toObject();
                const QString key = holder.begin().key();
                const QJsonValue held = holder.begin().value();
                if (key == QLatin1String("account") || key == QLatin1String("plugin")) {
                    if (!held.isString()) {
                        *error = where + QStringLiteral(": ") + quoted(key) +
                                 QStringLiteral(" must name a protocol with a string, not ") +
                                 describeValue(held);
                        return false;
                    }
                    argument.kind = key == QLatin1String("account") ? SignalArgument::Kind::Account
                                                                    : SignalArgument::Kind::Plugin;
                    argument.text = held.toString();
                    if (!registered(argument.text)) {
                        error->prepend(where + QStringLiteral(": "));
                        return false;
                    }
                } else if (key == QLatin1String("formats")) {
                    if (!held.isArray()) {
                        *error = where + QStringLiteral(": \"formats\" must be an array, not ") +
                                 describeValue(held);
                        return false;
                    }
                    argument.kind = SignalArgument::Kind::Formats;
                    if (!readFormatRuns(held.toArray(), where + QStringLiteral(".formats"),
                                        &argument.formats, error))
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
                         describeValue(value);
                return false;
            }
            event->arguments.append(argument);
        }
        return true;
    }
    }

    // message, join and status
    event->room = object.value(QLatin1String("room")).toString();
    event->nick = object.value(QLatin1String("nick")).toString();
    event->protocol = textMember(object, "protocol", QString());
    if (object.contains(QLatin1String("protocol")) && !registered(event->protocol))
        return false;
    if (event->type == TranscriptEvent::Type::Message) {
        event->text = object.value(QLatin1String("text")).toString();
        event->time = textMember(object, "time", QString());
        const bool hasSize = object.contains(QLatin1String("size"));
        const bool hasFormats = object.contains(QLatin1String("formats"));
        if (hasSize && hasFormats) {
            *error = QStringLiteral("members \"size\" and \"formats\" cannot stand together: "
                                    "\"size\" is short for one format run");
            return false;
        }
        if (hasFormats) {
            if (!readFormatRuns(object.value(QLatin1String("formats")).toArray(),
                                QStringLiteral("formats"), &event->formats, error))
                return false;
        } else {
            VeskTextFormat run = defaultFormatRun();
            run.fontSize = integerMember(object, "size", run.fontSize);
            event->formats = {run};
        }
    } else {
        event->status = integerMember(object, "status", 0);
        if (event->type == TranscriptEvent::Type::Join)
            event->memberId = textMember(object, "id", event->nick);
    }
    return true;
}

TranscriptRead readTranscript(const QByteArray &bytes, const QList<VeskField> &settingsFields)
{
    TranscriptRead read;
    TranscriptReader reader(settingsFields);
    int begin = 0;
    while (begin < bytes.size()) {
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
