/*
 * Formats each call the plug-in makes, counts it, and passes it to a listener, the console or
 * both. write() is the centre: it tries to read a stanza as a kick, bumps one of three counters,
 * and has writeText or writeJson fill the shared buffer, which it empties again at the end. The
 * position printed is whatever setLine or setTime last left, so these have to be called before the
 * event that causes the call. summary() reads the counters and can be asked for at any point.
 */
#include "host/session/call_output.h"

#include "host/io/json_text.h"
#include "host/io/one_line.h"
#include "host/session/kick_stanza_reader.h"

namespace {

// A call without an account gives an empty text here, so the line shows nothing after the slash;
// the JSON form writes null instead.
QString accountId(const VeskProtocolCall &call)
{
    return call.account ? call.account->getUid() : QString();
}

// Appends each part in turn: no part is first made into a text of its own.
template <typename... Parts>
void appendAll(QString &out, const Parts &...parts)
{
    ((out += parts), ...);
}

void appendFormats(QString &out, const QList<VeskTextFormat> &formats)
{
    // Said in words, so that a message without runs does not end in empty brackets.
    if (formats.isEmpty()) {
        out += QLatin1String("no format runs");
        return;
    }
    for (int index = 0; index < formats.size(); ++index) {
        const VeskTextFormat &run = formats.at(index);
        if (index > 0)
            out += QLatin1String("; ");
        // A run with offset and length both zero has no position to show. One at offset 0 with
        // length 5 is shown as "at 0+5, " before its size.
        if (run.offset != 0 || run.length != 0) {
            appendAll(out, QLatin1String("at "), QString::number(run.offset), QLatin1Char('+'),
                      QString::number(run.length), QLatin1String(", "));
        }
        appendAll(out, QLatin1String("size "), QString::number(run.fontSize), QLatin1String(", "),
                  shownOnOneLine(run.fontFamily), QLatin1String(", "), shownOnOneLine(run.color),
                  QLatin1String(", flags "), QString::number(run.flags));
    }
}

void appendNumber(QByteArray &out, qint64 number) { out.append(QByteArray::number(number)); }

} // namespace

CallOutput::CallOutput(Format format, Console &console)
    : m_format(format)
    , m_console(console)
{}

// The buffer must be empty on entry, as the formatters append to it. A listener must therefore not
// call write() itself while it is being told of a call.
void CallOutput::write(const QString &protocolId, const VeskProtocolCall &call)
{
    KickStanza kick;
    // Only XML is offered to the kick reader. The kick is filled in just when this is true, so the
    // formatters get a null pointer otherwise.
    const bool isKick =
        call.kind == VeskProtocolCall::Kind::Xml && m_kickReader.read(call.xml, &kick);
    // Each call raises exactly one counter, so the three add up to the number of calls written.
    if (call.kind == VeskProtocolCall::Kind::ConferenceMessage)
        ++m_messages;
    else if (isKick)
        ++m_kicks;
    else
        ++m_otherStanzas;
    if (m_format == Format::Text)
        writeText(protocolId, call, isKick ? &kick : nullptr);
    else
        writeJson(protocolId, call, isKick ? &kick : nullptr);
    // Comes before the line feed is added, so the listener's copy is without it.
    if (m_listener)
        m_listener(PrintedCall{protocolId, call, isKick, kick, m_buffer});
    // Counting and the listener do not depend on this: a call that is not printed still shows in
    // the summary.
    if (m_printCalls) {
        m_buffer.append('\n');
        m_console.print(m_buffer);
    }
    m_buffer.clear();
}

void CallOutput::setCallListener(std::function<void(const PrintedCall &)> listener, bool printCalls)
{
    // Replaces an earlier listener, and an empty function removes it. The print setting stays as
    // last given, so removing a listener that had switched printing off needs true here to bring
    // it back.
    m_listener = std::move(listener);
    m_printCalls = printCalls;
}

// Bypasses the buffer and adds no line feed; the caller supplies its own.
void CallOutput::writeBlock(const QByteArray &bytes) { m_console.print(bytes); }

void CallOutput::writeText(const QString &protocolId, const VeskProtocolCall &call,
                           const KickStanza *kick)
{
    QString line;
    line.reserve(256);
    // A time set once keeps hiding the line number until it is set to empty again.
    if (m_time.isEmpty())
        appendAll(line, QLatin1String("line "), QString::number(m_line));
    else
        line += m_time;
    appendAll(line, QLatin1String(": "), protocolId, QLatin1Char('/'), accountId(call),
              QLatin1Char(' '));
    if (call.kind == VeskProtocolCall::Kind::ConferenceMessage) {
        // Texts that come from the call go through shownOnOneLine, since a line break inside one
        // would split the call over two lines.
        appendAll(line, QLatin1String("writes to "), shownOnOneLine(call.roomId),
                  QLatin1String(": "), shownOnOneLine(call.text), QLatin1String("  ("));
        appendFormats(line, call.formats);
        line += QLatin1Char(')');
    } else if (kick) {
        appendAll(line, QLatin1String("kicks "), shownOnOneLine(kick->nick),
                  QLatin1String(" from "), shownOnOneLine(kick->room));
        // The seconds are text and are compared as text; exactly "0" means a kick without a ban
        // and leaves this part out.
        if (kick->seconds != QLatin1String("0"))
            appendAll(line, QLatin1String(", banned for "), shownOnOneLine(kick->seconds),
                      QLatin1String(" s"));
        appendAll(line, QLatin1String(": "), shownOnOneLine(kick->reason));
    } else {
        appendAll(line, QLatin1String("sends XML: "), shownOnOneLine(call.xml));
    }
    m_buffer.append(line.toUtf8());
}

void CallOutput::writeJson(const QString &protocolId, const VeskProtocolCall &call,
                           const KickStanza *kick)
{
    QByteArray &out = m_buffer;
    // The first member is either line, a number, or time, a string; a reader has to look for both.
    if (m_time.isEmpty()) {
        out.append("{\"line\":");
        appendNumber(out, m_line);
    } else {
        out.append("{\"time\":");
        appendJsonString(out, m_time);
    }
    out.append(",\"protocol\":");
    appendJsonString(out, protocolId);
    out.append(",\"account\":");
    if (call.account)
        appendJsonString(out, call.account->getUid());
    else
        out.append("null");
    if (call.kind == VeskProtocolCall::Kind::ConferenceMessage) {
        out.append(",\"action\":\"message\",\"room\":");
        appendJsonString(out, call.roomId);
        out.append(",\"text\":");
        appendJsonString(out, call.text);
        out.append(",\"formats\":[");
        for (int index = 0; index < call.formats.size(); ++index) {
            const VeskTextFormat &run = call.formats.at(index);
            if (index > 0)
                out.append(',');
            out.append("{\"offset\":");
            appendNumber(out, run.offset);
            out.append(",\"length\":");
            appendNumber(out, run.length);
            out.append(",\"color\":");
            appendJsonString(out, run.color);
            out.append(",\"size\":");
            appendNumber(out, run.fontSize);
            out.append(",\"family\":");
            appendJsonString(out, run.fontFamily);
            out.append(",\"flags\":");
            appendNumber(out, run.flags);
            out.append('}');
        }
        // Closes the list and the whole object, which is why the message case returns here and
        // does not reach the brace at the end.
        out.append("]}");
        return;
    }
    out.append(",\"action\":\"xml\",\"xml\":");
    appendJsonString(out, call.xml);
    // The kick comes in addition to the raw XML, so a reader that only knows the xml action still
    // finds the stanza. The seconds stay a string, as in "600".
    if (kick) {
        out.append(",\"kick\":{\"room\":");
        appendJsonString(out, kick->room);
        out.append(",\"nick\":");
        appendJsonString(out, kick->nick);
        out.append(",\"seconds\":");
        appendJsonString(out, kick->seconds);
        out.append(",\"reason\":");
        appendJsonString(out, kick->reason);
        out.append('}');
    }
    out.append('}');
}

QString CallOutput::summary(qint64 events, QLatin1String done) const
{
    // Each arg() fills the lowest-numbered marker left, so the order of the calls has to match the
    // numbers.
    QString text = QStringLiteral("events %1: %2, replies and warnings written: %3, "
                                  "kicks sent: %4")
                       .arg(done)
                       .arg(events)
                       .arg(m_messages)
                       .arg(m_kicks);
    // Mentioned only when there were some, which keeps the usual summary short.
    if (m_otherStanzas > 0)
        text += QStringLiteral(", other stanzas sent: %1").arg(m_otherStanzas);
    return text;
}
