#include "host/live/live_output.h"

#include "host/io/json_text.h"

#include <QDateTime>

QString currentTimeText() { return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs); }

LiveOutput::LiveOutput(CallOutput &calls, Console &console, const QString &account)
    : m_calls(calls)
    , m_console(console)
    , m_account(account)
{}

void LiveOutput::call(const QString &protocolId, const VeskProtocolCall &call)
{
    m_calls.setTime(currentTimeText());
    m_calls.write(protocolId, call);
    m_console.flush();
}

void LiveOutput::lifted(const QString &room, const QString &jid)
{
    const QString time = currentTimeText();
    if (m_calls.format() == CallOutput::Format::Text) {
        writeLine((time + QStringLiteral(": xmpp/") + m_account +
                   QStringLiteral(" lifts the ban of ") + jid + QStringLiteral(" in ") + room)
                      .toUtf8());
        return;
    }
    QByteArray line("{\"time\":");
    appendJsonString(line, time);
    line.append(",\"action\":\"lifted\",\"room\":");
    appendJsonString(line, room);
    line.append(",\"jid\":");
    appendJsonString(line, jid);
    line.append('}');
    writeLine(line);
}

void LiveOutput::refused(const QString &room, const QString &nick, const QString &condition,
                         const QString &action)
{
    const QString time = currentTimeText();
    if (m_calls.format() == CallOutput::Format::Text) {
        writeLine((time + QStringLiteral(": xmpp/") + m_account +
                   QStringLiteral(": the server refused the ") + action + QStringLiteral(" of ") +
                   nick + QStringLiteral(" in ") + room + QStringLiteral(": ") + condition)
                      .toUtf8());
        return;
    }
    QByteArray line("{\"time\":");
    appendJsonString(line, time);
    line.append(",\"action\":\"refused\",\"room\":");
    appendJsonString(line, room);
    line.append(",\"nick\":");
    appendJsonString(line, nick);
    line.append(",\"condition\":");
    appendJsonString(line, condition);
    line.append('}');
    writeLine(line);
}

void LiveOutput::connection(const QString &state, const QString &room)
{
    const QString time = currentTimeText();
    if (m_calls.format() == CallOutput::Format::Text) {
        QString text = time + QStringLiteral(": xmpp/") + m_account + QLatin1Char(' ');
        if (state == QLatin1String("joined"))
            text += QStringLiteral("joined ") + room;
        else if (state == QLatin1String("lost"))
            text += QStringLiteral("lost the connection to the server");
        else
            text += QStringLiteral("connected to the server");
        writeLine(text.toUtf8());
        return;
    }
    QByteArray line("{\"time\":");
    appendJsonString(line, time);
    line.append(",\"action\":\"connection\",\"state\":");
    appendJsonString(line, state);
    if (!room.isEmpty()) {
        line.append(",\"room\":");
        appendJsonString(line, room);
    }
    line.append('}');
    writeLine(line);
}

void LiveOutput::dropped(const QString &kind, const QString &room, qint64 total)
{
    const QString time = currentTimeText();
    if (m_calls.format() == CallOutput::Format::Text) {
        writeLine((time + QStringLiteral(": xmpp/") + m_account + QStringLiteral(" dropped a ") +
                   kind + QStringLiteral(" to ") + room +
                   QStringLiteral(": the output queue is full (") + QString::number(total) +
                   QStringLiteral(" dropped so far)"))
                      .toUtf8());
        return;
    }
    QByteArray line("{\"time\":");
    appendJsonString(line, time);
    line.append(",\"action\":\"dropped\",\"room\":");
    appendJsonString(line, room);
    line.append(",\"stanza\":");
    appendJsonString(line, kind);
    line.append(",\"dropped\":");
    line.append(QByteArray::number(total));
    line.append('}');
    writeLine(line);
}

void LiveOutput::writeLine(const QByteArray &line)
{
    m_console.print(line + '\n');
    m_console.flush();
}
