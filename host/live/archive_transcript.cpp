#include "host/live/archive_transcript.h"

#include "host/io/json_text.h"

#include <QHash>
#include <QStringList>

namespace {

// A transcript is strict JSON, which has no lone surrogates: they become U+FFFD. No XML
// can carry one; a text that came through some other way is written all the same.
QString wellFormed(const QString &text)
{
    QString written = text;
    for (int index = 0; index < written.size(); ++index) {
        const QChar unit = written.at(index);
        if (!unit.isSurrogate())
            continue;
        if (unit.isHighSurrogate() && index + 1 < written.size() &&
            written.at(index + 1).isLowSurrogate())
            ++index;
        else
            written[index] = QChar::ReplacementCharacter;
    }
    return written;
}

void appendText(QByteArray &line, const char *name, const QString &text)
{
    appendJsonMember(line, name, wellFormed(text));
}

// The only run of a text: one that the transcript's `size` member stands for.
bool isPlainRun(const QList<VeskTextFormat> &formats)
{
    if (formats.size() != 1)
        return false;
    const VeskTextFormat plain = defaultFormatRun(formats.first().fontSize);
    const VeskTextFormat &run = formats.first();
    return run.offset == plain.offset && run.length == plain.length && run.color == plain.color &&
           run.fontFamily == plain.fontFamily && run.flags == plain.flags;
}

void appendFormats(QByteArray &line, const QList<VeskTextFormat> &formats)
{
    if (formats.isEmpty())
        return;
    if (isPlainRun(formats)) {
        appendJsonMember(line, "size", formats.first().fontSize);
        return;
    }
    line.append(",\"formats\":[");
    for (int index = 0; index < formats.size(); ++index) {
        const VeskTextFormat &run = formats.at(index);
        line.append(index == 0 ? "{" : ",{");
        line.append("\"offset\":").append(QByteArray::number(run.offset));
        appendJsonMember(line, "length", run.length);
        appendText(line, "color", run.color);
        appendJsonMember(line, "size", run.fontSize);
        appendText(line, "family", run.fontFamily);
        appendJsonMember(line, "flags", run.flags);
        line.append('}');
    }
    line.append(']');
}

} // namespace

QByteArray transcriptMessageLine(const RoomEvent &message)
{
    QByteArray line("{\"type\":\"message\"");
    appendText(line, "room", message.room);
    appendText(line, "nick", message.nick);
    appendText(line, "text", message.text);
    appendFormats(line, message.formats);
    if (!message.time.isEmpty())
        appendText(line, "time", message.time);
    line.append("}\n");
    return line;
}

ArchiveTranscript::ArchiveTranscript(const QString &room, const QString &botNick)
    : m_room(room)
    , m_botNick(botNick)
    , m_names(PluginNames::freshUid())
{}

QByteArray ArchiveTranscript::opening(const QList<RoomPerson> &people) const
{
    QByteArray lines("{\"type\":\"protocol\",\"id\":\"xmpp\"");
    appendJsonMember(lines, "uid", m_names.uid());
    lines.append("}\n");

    QStringList nicks; // in the order given
    QHash<QString, RoomPerson> byNick;
    for (const RoomPerson &person : people) {
        if (person.nick.isEmpty() || person.nick == m_botNick)
            continue;
        const auto known = byNick.find(person.nick);
        if (known == byNick.end()) {
            nicks.append(person.nick);
            byNick.insert(person.nick, person);
        } else if (person.status > known->status) {
            *known = person;
        }
    }
    for (const QString &nick : qAsConst(nicks)) {
        const RoomPerson &person = byNick[nick];
        lines.append("{\"type\":\"join\"");
        appendText(lines, "room", m_room);
        appendText(lines, "nick", m_names.forPlugin(nick, false));
        appendJsonMember(lines, "status", person.status);
        if (!person.jid.isEmpty())
            appendText(lines, "id", person.jid);
        lines.append("}\n");
    }
    return lines;
}

QByteArray ArchiveTranscript::message(const RoomEvent &message) const
{
    RoomEvent written = message;
    written.room = m_room;
    written.nick = m_names.forPlugin(message.nick, message.nick == m_botNick);
    return transcriptMessageLine(written);
}
