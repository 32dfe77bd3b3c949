#include "host/replay/transcript_writer.h"

#include "host/io/json_text.h"

namespace {

void appendFormatRuns(QByteArray &out, const QList<VeskTextFormat> &formats)
{
    out.append('[');
    for (int index = 0; index < formats.size(); ++index) {
        const VeskTextFormat &run = formats.at(index);
        out.append(index == 0 ? "{\"offset\":" : ",{\"offset\":");
        out.append(QByteArray::number(run.offset));
        appendJsonMember(out, "length", run.length);
        appendJsonMember(out, "color", run.color);
        appendJsonMember(out, "size", run.fontSize);
        appendJsonMember(out, "family", run.fontFamily);
        appendJsonMember(out, "flags", run.flags);
        out.append('}');
    }
    out.append(']');
}

void appendSettingValues(QByteArray &out, const QList<SettingValue> &values)
{
    out.append(",\"values\":{");
    for (int index = 0; index < values.size(); ++index) {
        const SettingValue &value = values.at(index);
        if (index > 0)
            out.append(',');
        appendJsonString(out, value.key);
        out.append(':');
        switch (value.kind) {
        case VeskHostFields::Kind::CheckBox:
            out.append(value.checked ? "true" : "false");
            break;
        case VeskHostFields::Kind::SpinBox:
            out.append(QByteArray::number(value.number));
            break;
        case VeskHostFields::Kind::TextEdit:
        case VeskHostFields::Kind::ComboBox:
        case VeskHostFields::Kind::None:
            appendJsonString(out, value.text);
            break;
        }
    }
    out.append('}');
}

void appendSignalArguments(QByteArray &out, const QList<SignalArgument> &arguments)
{
    out.append(",\"args\":[");
    for (int index = 0; index < arguments.size(); ++index) {
        const SignalArgument &argument = arguments.at(index);
        if (index > 0)
            out.append(',');
        switch (argument.kind) {
        case SignalArgument::Kind::Empty:
            out.append("null");
            break;
        case SignalArgument::Kind::Text:
            appendJsonString(out, argument.text);
            break;
        case SignalArgument::Kind::Integer:
            out.append(QByteArray::number(argument.integer));
            break;
        case SignalArgument::Kind::Account:
            out.append("{\"account\":");
            appendJsonString(out, argument.text);
            out.append('}');
            break;
        case SignalArgument::Kind::Plugin:
            out.append("{\"plugin\":");
            appendJsonString(out, argument.text);
            out.append('}');
            break;
        case SignalArgument::Kind::Formats:
            out.append("{\"formats\":");
            appendFormatRuns(out, argument.formats);
            out.append('}');
            break;
        }
    }
    out.append(']');
}

// The members of a message, join or status event after its type.
void appendRoomMembers(QByteArray &out, const RoomEvent &event)
{
    appendJsonMember(out, "room", event.room);
    appendJsonMember(out, "nick", event.nick);
    switch (event.type) {
    case RoomEvent::Type::Message:
        appendJsonMember(out, "text", event.text);
        out.append(",\"formats\":");
        appendFormatRuns(out, event.formats);
        break;
    case RoomEvent::Type::Join:
        appendJsonMember(out, "status", event.status);
        appendJsonMember(out, "id", event.memberId);
        break;
    default:
        appendJsonMember(out, "status", event.status);
        break;
    }
    if (!event.protocol.isEmpty())
        appendJsonMember(out, "protocol", event.protocol);
}

} // namespace

QByteArray transcriptLine(const RoomEvent &event, const QString &time)
{
    if (event.type == RoomEvent::Type::End)
        return QByteArray();
    QByteArray line = "{\"type\":";
    appendJsonString(line, roomEventTypeName(event.type));
    switch (event.type) {
    case RoomEvent::Type::Protocol:
        appendJsonMember(line, "id", event.protocol);
        appendJsonMember(line, "uid", event.uid);
        break;
    case RoomEvent::Type::Message:
    case RoomEvent::Type::Join:
    case RoomEvent::Type::Status:
        appendRoomMembers(line, event);
        break;
    case RoomEvent::Type::Settings:
        appendSettingValues(line, event.settings);
        break;
    case RoomEvent::Type::Signal:
        appendJsonMember(line, "source", event.source);
        appendJsonMember(line, "name", event.signal);
        appendSignalArguments(line, event.arguments);
        break;
    case RoomEvent::Type::Start:
    case RoomEvent::Type::Quit:
    case RoomEvent::Type::Unload:
    case RoomEvent::Type::End:
        break;
    }
    const QString &when = event.type == RoomEvent::Type::Message ? event.time : time;
    if (!when.isEmpty())
        appendJsonMember(line, "time", when);
    line.append('}');
    return line;
}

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
            continue;
        }
        event.settings.append(value);
    }
    return event;
}
