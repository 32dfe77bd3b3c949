// Any bytes as a transcript that `vesk-host run` replays, read through the same stream
// as the program reads a file: it gives either all the events or the events before the
// first bad line and that line's number with a message, and never crashes. What it hands the replay
// must hold together: lines counted from 1 in order, protocols named only once registered, settings
// values that fit the settings page.

#include "fuzz/setting_values_check.h"
#include "fuzz/violation.h"

#include "host/replay/transcript_stream.h"
#include "plugin/kestrix_plugin.h"

#include <QBuffer>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>

namespace {

struct TranscriptRead {
    QList<RoomEvent> events;
    qint64 errorLine = 0;
    QString error;
};

TranscriptRead readThroughStream(const QByteArray &bytes, const QList<VeskField> &fields)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    TranscriptStream stream(buffer, QStringLiteral("t"), fields);
    TranscriptRead read;
    RoomEvent event;
    TranscriptStream::Outcome outcome;
    while ((outcome = stream.next(&event)) == TranscriptStream::Outcome::Event)
        read.events.append(event);
    if (outcome == TranscriptStream::Outcome::Error) {
        static const QRegularExpression place(QStringLiteral("^t:([0-9]+): (.+)$"),
                                              QRegularExpression::DotMatchesEverythingOption);
        const QRegularExpressionMatch match = place.match(stream.error());
        if (!match.hasMatch())
            violation(QStringLiteral("a refusal without its place: \"%1\"").arg(stream.error()));
        read.errorLine = match.captured(1).toLongLong();
        read.error = match.captured(2);
    }
    return read;
}

// Follows the start-up rules as vesk-host does (the first event that needs a running
// plug-in starts it, and a start-up with no protocol registers "sim") and checks that
// every event names only protocols registered by then, and keeps the settings it was
// given.
class StartUpRules {
public:
    explicit StartUpRules(const QList<VeskField> &fields)
        : m_fields(fields)
    {}

    void check(const RoomEvent &event, const QByteArray &text)
    {
        if (event.type != RoomEvent::Type::Protocol && event.type != RoomEvent::Type::Settings &&
            !m_started) {
            m_started = true;
            if (m_protocols.isEmpty())
                m_protocols.insert(QStringLiteral("sim"));
        }
        switch (event.type) {
        case RoomEvent::Type::Protocol:
            m_protocols.insert(event.protocol);
            break;
        case RoomEvent::Type::Message:
        case RoomEvent::Type::Join:
        case RoomEvent::Type::Status:
            requireProtocol(event, event.protocol);
            break;
        case RoomEvent::Type::Signal:
            for (const SignalArgument &argument : event.arguments) {
                if (argument.kind == SignalArgument::Kind::Account ||
                    argument.kind == SignalArgument::Kind::Plugin)
                    requireProtocol(event, argument.text);
            }
            break;
        case RoomEvent::Type::Settings: {
            const QJsonObject object = QJsonDocument::fromJson(text).object();
            checkAcceptedValues(object.value(QStringLiteral("values")).toObject(), event.settings,
                                m_fields);
            break;
        }
        default:
            break;
        }
    }

private:
    void requireProtocol(const RoomEvent &event, const QString &id) const
    {
        if (!id.isEmpty() && !m_protocols.contains(id))
            violation(QStringLiteral("line %1 names the protocol \"%2\" before it is registered")
                          .arg(event.line)
                          .arg(id));
    }

    const QList<VeskField> &m_fields;
    QSet<QString> m_protocols;
    bool m_started = false;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const QList<VeskField> fields = VeskHost::settingsFields(kestrixPlugin);
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    const TranscriptRead read = readThroughStream(bytes, fields);

    if ((read.errorLine == 0) != read.error.isEmpty())
        violation(QStringLiteral("error line %1 with the message \"%2\"")
                      .arg(read.errorLine)
                      .arg(read.error));
    const QList<QByteArray> lines = bytes.split('\n');
    if (read.errorLine < 0 || read.errorLine > lines.size())
        violation(QStringLiteral("error on line %1 of %2").arg(read.errorLine).arg(lines.size()));

    StartUpRules rules(fields);
    qint64 previousLine = 0;
    for (const RoomEvent &event : read.events) {
        if (event.line <= previousLine || event.line > lines.size() ||
            (read.errorLine > 0 && event.line >= read.errorLine))
            violation(QStringLiteral("an event on line %1 after line %2")
                          .arg(event.line)
                          .arg(previousLine));
        previousLine = event.line;
        const QByteArray text = lines.at(int(event.line - 1));
        if (text.trimmed().isEmpty())
            violation(QStringLiteral("an event from the blank line %1").arg(event.line));
        rules.check(event, text);
    }
    return 0;
}
