/*
 * Draws lines from a device through TranscriptReader until one holds an event, skipping blank ones
 * and putting the name and line number before errors.
 */
#include "host/replay/transcript_stream.h"

TranscriptStream::TranscriptStream(QIODevice &device, const QString &name,
                                   const QList<VeskField> &settingsFields,
                                   std::function<void()> beforeWaiting)
    : m_name(name)
    , m_lines(device, maxTranscriptLineBytes, std::move(beforeWaiting))
    , m_reader(settingsFields)
{}

TranscriptStream::Outcome TranscriptStream::next(RoomEvent *event)
{
    QByteArray &line = m_line;
    while (m_lines.readLine(&line)) {
        QString error;
        const TranscriptReader::Outcome outcome = m_reader.readLine(line, event, &error);
        if (outcome == TranscriptReader::Outcome::Error) {
            m_error = m_name + QLatin1Char(':') + QString::number(m_reader.lineNumber()) +
                      QStringLiteral(": ") + error;
            return Outcome::Error;
        }
        // Only lines that passed the check are copied, blank ones included, so line numbers in the
        // copy match the input. After a failed write m_error holds just the name; m_copyFailed
        // tells the caller to report the cause.
        if (m_copy != nullptr && (m_copy->write(line) != line.size() || !m_copy->putChar('\n'))) {
            m_copyFailed = true;
            m_error = m_name;
            return Outcome::Error;
        }
        if (outcome == TranscriptReader::Outcome::Event)
            return Outcome::Event;
    }
    // readLine returns false both at the end and on a read error, so the two are told apart here.
    if (m_lines.failed()) {
        m_error = m_name + QStringLiteral(": cannot read it: ") + m_lines.errorString();
        return Outcome::Error;
    }
    return Outcome::End;
}
