#include "host/live/xhtml_runs.h"

#include <QRegularExpression>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <cmath>
#include <vector>

namespace {

const QString defaultFamily = QStringLiteral("Arial");
const QString defaultColor = QStringLiteral("#000000");

// The size in points of a CSS declaration list's font-size, or 0 when it has none that
// can be read.
int cssFontSize(const QString &style)
{
    static const QRegularExpression declaration(
        QStringLiteral("(?:^|;)\\s*font-size\\s*:\\s*([0-9]+(?:\\.[0-9]+)?)\\s*(pt|px)?\\s*"
                       "(?:!important\\s*)?(?=;|$)"),
        QRegularExpression::CaseInsensitiveOption);
    int size = 0;
    QRegularExpressionMatchIterator matches = declaration.globalMatch(style);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        double points = match.captured(1).toDouble();
        if (match.captured(2).compare(QLatin1String("px"), Qt::CaseInsensitive) == 0)
            points *= 0.75;
        // The last declaration wins, as in CSS.
        size = static_cast<int>(std::lround(std::min(points, 10000.0)));
    }
    return size;
}

// Keeps a CSS value from ending its declaration or the attribute.
QString cssValue(const QString &value)
{
    QString safe = value;
    safe.remove(QRegularExpression(QStringLiteral("[;{}\"<>\\\\]")));
    return safe;
}

void writeSpan(QXmlStreamWriter &writer, const QString &text, const VeskTextFormat &run)
{
    writer.writeStartElement(QStringLiteral("span"));
    writer.writeAttribute(QStringLiteral("style"),
                          QStringLiteral("font-size: %1pt; font-family: %2; color: %3")
                              .arg(run.fontSize)
                              .arg(cssValue(run.fontFamily), cssValue(run.color)));
    writer.writeCharacters(text);
    writer.writeEndElement();
}

} // namespace

QList<VeskTextFormat> plainRuns(int size)
{
    VeskTextFormat run;
    run.color = defaultColor;
    run.fontSize = size;
    run.fontFamily = defaultFamily;
    return {run};
}

QList<VeskTextFormat> xhtmlRuns(const QString &xhtml)
{
    QXmlStreamReader reader(QStringLiteral("<body>") + xhtml + QStringLiteral("</body>"));
    // One entry per open element: its own font size, or 0.
    std::vector<int> sizes;
    // Identifies the innermost sized element that the last text belonged to.
    std::vector<int> sizedElementIds;
    int nextElementId = 0;
    int offset = 0;
    QList<VeskTextFormat> runs;
    int lastRunElement = -1;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement: {
            const int size =
                cssFontSize(reader.attributes().value(QLatin1String("style")).toString());
            sizes.push_back(size);
            sizedElementIds.push_back(
                size > 0 ? nextElementId : (sizedElementIds.empty() ? -1 : sizedElementIds.back()));
            ++nextElementId;
            if (reader.name() == QLatin1String("br"))
                ++offset;
            break;
        }
        case QXmlStreamReader::EndElement:
            sizes.pop_back();
            sizedElementIds.pop_back();
            break;
        case QXmlStreamReader::Characters: {
            const int length = reader.text().size();
            const int element = sizedElementIds.empty() ? -1 : sizedElementIds.back();
            if (element >= 0 && length > 0) {
                if (element == lastRunElement && !runs.isEmpty() &&
                    runs.last().offset + runs.last().length == offset) {
                    runs.last().length += length;
                } else {
                    int size = 0;
                    for (auto it = sizes.rbegin(); it != sizes.rend() && size == 0; ++it)
                        size = *it;
                    VeskTextFormat run = plainRuns(size).first();
                    run.offset = offset;
                    run.length = length;
                    runs.append(run);
                }
                lastRunElement = element;
            }
            offset += length;
            break;
        }
        default:
            break;
        }
    }
    if (reader.hasError())
        return {};
    return runs;
}

QString xhtmlBody(const QString &text, const QList<VeskTextFormat> &runs)
{
    QString body;
    QXmlStreamWriter writer(&body);
    writer.writeStartElement(QStringLiteral("p"));
    if (runs.isEmpty()) {
        writer.writeCharacters(text);
    } else if (runs.size() == 1 || runs.first().length <= 0) {
        writeSpan(writer, text, runs.first());
    } else {
        int written = 0;
        for (const VeskTextFormat &run : runs) {
            const int start = std::max(run.offset, written);
            const int end = std::min(run.offset + run.length, static_cast<int>(text.size()));
            if (end <= start)
                continue;
            if (start > written)
                writer.writeCharacters(text.mid(written, start - written));
            writeSpan(writer, text.mid(start, end - start), run);
            written = end;
        }
        if (written < text.size())
            writer.writeCharacters(text.mid(written));
    }
    writer.writeEndElement();
    return body;
}
