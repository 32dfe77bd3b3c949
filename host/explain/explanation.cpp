#include "host/explain/explanation.h"

#include "host/io/json_text.h"

namespace {

bool hasLineEnd(const QByteArray &line) { return line.endsWith('\n'); }

// Every byte, a NUL too: Qt's conversion of a whole QByteArray would stop at the first.
QString latin1Text(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.constData(), bytes.size());
}

QString logLineText(const QByteArray &line)
{
    return latin1Text(hasLineEnd(line) ? line.left(line.size() - 1) : line);
}

QString heading(const EventDescription &event)
{
    QString what;
    switch (event.type) {
    case RoomEvent::Type::End:
        what = QStringLiteral("after the last event");
        break;
    case RoomEvent::Type::Message:
        what = QStringLiteral("message from %1 in %2: %3")
                   .arg(shownOnOneLine(event.nick), shownOnOneLine(event.room),
                        shownOnOneLine(event.text));
        break;
    case RoomEvent::Type::Join:
        what = QStringLiteral("%1 joins %2 with status %3")
                   .arg(shownOnOneLine(event.nick), shownOnOneLine(event.room),
                        QString::number(event.status));
        break;
    case RoomEvent::Type::Status:
        what = QStringLiteral("status of %1 in %2 changes to %3")
                   .arg(shownOnOneLine(event.nick), shownOnOneLine(event.room),
                        QString::number(event.status));
        break;
    case RoomEvent::Type::Settings:
        what = QStringLiteral("settings changed: ") +
               shownOnOneLine(event.settingKeys.join(QStringLiteral(", ")));
        break;
    case RoomEvent::Type::Protocol:
        what = QStringLiteral("protocol %1 with account %2")
                   .arg(shownOnOneLine(event.protocol), shownOnOneLine(event.uid));
        break;
    case RoomEvent::Type::Signal:
        what = QStringLiteral("signal %1 from %2")
                   .arg(shownOnOneLine(event.signal), shownOnOneLine(event.source));
        break;
    case RoomEvent::Type::Start:
    case RoomEvent::Type::Quit:
    case RoomEvent::Type::Unload:
        what = roomEventTypeName(event.type);
        break;
    }
    const QString at = eventPlace(event);
    return at.isEmpty() ? what : at + QStringLiteral(": ") + what;
}

// The event's own members, after the opening brace and before "log".
void appendEventMembers(QByteArray &out, const EventDescription &event)
{
    if (event.line > 0) {
        out.append("\"line\":");
        out.append(QByteArray::number(event.line));
        out.append(',');
    } else if (!event.time.isEmpty()) {
        out.append("\"time\":");
        appendJsonString(out, event.time);
        out.append(',');
    }
    out.append("\"event\":");
    appendJsonString(out, roomEventTypeName(event.type));
    switch (event.type) {
    case RoomEvent::Type::Message:
        appendJsonMember(out, "room", event.room);
        appendJsonMember(out, "nick", event.nick);
        appendJsonMember(out, "text", event.text);
        break;
    case RoomEvent::Type::Join:
    case RoomEvent::Type::Status:
        appendJsonMember(out, "room", event.room);
        appendJsonMember(out, "nick", event.nick);
        appendJsonMember(out, "status", event.status);
        break;
    case RoomEvent::Type::Settings:
        out.append(",\"keys\":[");
        for (int index = 0; index < event.settingKeys.size(); ++index) {
            if (index > 0)
                out.append(',');
            appendJsonString(out, event.settingKeys.at(index));
        }
        out.append(']');
        break;
    case RoomEvent::Type::Protocol:
        appendJsonMember(out, "id", event.protocol);
        appendJsonMember(out, "uid", event.uid);
        break;
    case RoomEvent::Type::Signal:
        appendJsonMember(out, "source", event.source);
        appendJsonMember(out, "name", event.signal);
        break;
    case RoomEvent::Type::Start:
    case RoomEvent::Type::Quit:
    case RoomEvent::Type::Unload:
    case RoomEvent::Type::End:
        break;
    }
}

} // namespace

QList<QByteArray> splitLogEntries(const QByteArray &bytes)
{
    QList<QByteArray> lines;
    int start = 0;
    while (start < bytes.size()) {
        const int end = bytes.indexOf('\n', start);
        const int next = end < 0 ? bytes.size() : end + 1;
        lines.append(bytes.mid(start, next - start));
        start = next;
    }
    return lines;
}

EventExplanation explainEvent(const EventDescription &event, const QList<QByteArray> &log,
                              const QList<PrintedCall> &calls, const NoticeTexts &texts)
{
    EventExplanation explanation;
    explanation.event = event;
    explanation.log = log;
    for (const PrintedCall &call : calls)
        explanation.actions.append(
            {recogniseAction(call, event.nick, event.text, texts), call.printed});
    return explanation;
}

QByteArray explanationText(const EventExplanation &explanation)
{
    QString text = heading(explanation.event) + QLatin1Char('\n');
    for (const QByteArray &line : explanation.log) {
        text += hasLineEnd(line) ? QLatin1String("  log: ") : QLatin1String("  log, no line end: ");
        text += shownOnOneLine(logLineText(line)) + QLatin1Char('\n');
    }
    QByteArray out = text.toUtf8();
    for (const ExplainedAction &action : explanation.actions) {
        out.append("  ");
        out.append(sanctionName(action.recognised.sanction).toUtf8());
        out.append(" (");
        out.append(guardRuleNames(action.recognised.rules).toUtf8());
        out.append("): ");
        out.append(action.printed);
        out.append('\n');
    }
    return out;
}

QByteArray explanationJson(const EventExplanation &explanation)
{
    QByteArray out("{");
    appendEventMembers(out, explanation.event);
    out.append(",\"log\":[");
    for (int index = 0; index < explanation.log.size(); ++index) {
        if (index > 0)
            out.append(',');
        appendJsonString(out, latin1Text(explanation.log.at(index)));
    }
    out.append("],\"actions\":[");
    for (int index = 0; index < explanation.actions.size(); ++index) {
        const ExplainedAction &action = explanation.actions.at(index);
        if (index > 0)
            out.append(',');
        out.append("{\"sanction\":");
        appendJsonString(out, sanctionName(action.recognised.sanction));
        out.append(",\"rule\":");
        if (action.recognised.rules.isEmpty())
            out.append("null");
        else
            appendJsonString(out, guardRuleNames(action.recognised.rules));
        // The call's own object follows, its members merged into this one.
        if (action.printed.startsWith('{') && action.printed.size() > 2) {
            out.append(',');
            out.append(action.printed.mid(1));
        } else {
            out.append('}');
        }
    }
    out.append("]}\n");
    return out;
}

QString eventPlace(const EventDescription &event)
{
    if (event.line > 0)
        return QStringLiteral("line ") + QString::number(event.line);
    return shownOnOneLine(event.time);
}

bool isRoomMessage(const EventDescription &event)
{
    return event.type == RoomEvent::Type::Message ||
           (event.type == RoomEvent::Type::Signal &&
            event.signal == QLatin1String("conference_message_received"));
}
