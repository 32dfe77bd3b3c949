#include "host/live/xhtml_runs.h"

#include <QHash>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <cmath>
#include <vector>

namespace {

const QString defaultFamily = QStringLiteral("Arial");
const QString defaultColor = QStringLiteral("#000000");

// CSS absolute size keywords in points. CSS puts `medium` at 16 px, the steps at 9/16,
// 10/16, 13/16, 1, 18/16, 24/16, 32/16 and 48/16 of it, and 1 px at 0.75 pt (96 px and
// 72 pt to the inch).
double keywordPoints(const QString &keyword)
{
    static const QHash<QString, double> points{
        {QStringLiteral("xx-small"), 6.75}, {QStringLiteral("x-small"), 7.5},
        {QStringLiteral("small"), 9.75},    {QStringLiteral("medium"), 12},
        {QStringLiteral("large"), 13.5},    {QStringLiteral("x-large"), 18},
        {QStringLiteral("xx-large"), 24},   {QStringLiteral("xxx-large"), 36}};
    return points.value(keyword.toLower(), -1);
}

// The points of one font-size value inside an element whose parent has `parentPoints`,
// or NaN when the value is not a font size at all (CSS then ignores the declaration).
// pt as it is; px times 0.75; em times the parent's size; % that share of the parent's
// size; a bare number as points; `smaller` and `larger` the parent's size divided or
// multiplied by 1.2, the ratio browsers use.
double valuePoints(const QString &value, double parentPoints)
{
    static const QRegularExpression number(
        QStringLiteral("^([+-]?(?:[0-9]+(?:\\.[0-9]*)?|\\.[0-9]+)(?:e[+-]?[0-9]+)?|[+-]?nan|"
                       "[+-]?inf(?:inity)?)(pt|px|em|%)?$"),
        QRegularExpression::CaseInsensitiveOption);
    const QString lower = value.toLower();
    if (lower == QLatin1String("smaller"))
        return parentPoints / 1.2;
    if (lower == QLatin1String("larger"))
        return parentPoints * 1.2;
    const double keyword = keywordPoints(lower);
    if (keyword > 0)
        return keyword;
    const QRegularExpressionMatch match = number.match(lower);
    if (!match.hasMatch())
        return std::nan("");
    const QString digits = match.captured(1);
    bool read = true;
    double amount = digits.contains(QLatin1String("inf"))
                        ? (digits.startsWith(QLatin1Char('-')) ? -HUGE_VAL : HUGE_VAL)
                        : digits.toDouble(&read);
    // NaN, or a number beyond a double: a number, but none a font can have.
    if (digits.contains(QLatin1String("nan")) || !read)
        return -1;
    const QString unit = match.captured(2);
    if (unit == QLatin1String("px"))
        amount *= 0.75;
    else if (unit == QLatin1String("em"))
        amount *= parentPoints;
    else if (unit == QLatin1String("%"))
        amount *= parentPoints / 100;
    return amount;
}

// The size in points that an element with the CSS declarations `style` sets inside a
// parent of `parentPoints`, or NaN when it sets none. The last font-size declaration
// that can be read wins, as in CSS.
double cssFontSize(const QString &style, double parentPoints)
{
    static const QRegularExpression declaration(
        QStringLiteral("(?:^|;)\\s*font-size\\s*:\\s*([^;!]*?)\\s*(?:!\\s*important\\s*)?(?=;|$)"),
        QRegularExpression::CaseInsensitiveOption);
    double size = std::nan("");
    QRegularExpressionMatchIterator matches = declaration.globalMatch(style);
    while (matches.hasNext()) {
        const double points = valuePoints(matches.next().captured(1), parentPoints);
        if (!std::isnan(points))
            size = points;
    }
    return size;
}

// The whole points handed to the plug-in for `points`: a size no font can have (below
// half a point, above 10,000 points, not finite) becomes outOfWindowSize.
int wholePoints(double points)
{
    if (!std::isfinite(points) || points < 0.5 || points > 10000)
        return outOfWindowSize;
    return static_cast<int>(std::lround(points));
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

namespace {

// Adds `text` at the end of `read` with `size`, lengthening the last run when it has
// that size too.
void appendText(XhtmlText &read, const QString &text, int size)
{
    if (text.isEmpty())
        return;
    if (!read.runs.isEmpty() && read.runs.last().fontSize == size) {
        read.runs.last().length += text.size();
    } else {
        VeskTextFormat run = plainRuns(size).first();
        run.offset = read.text.size();
        run.length = text.size();
        read.runs.append(run);
    }
    read.text += text;
}

} // namespace

XhtmlText readXhtml(const QString &xhtml, int defaultSize)
{
    QXmlStreamReader reader(QStringLiteral("<body>") + xhtml + QStringLiteral("</body>"));
    // The size in force in each open element, the outermost first.
    std::vector<double> sizes;
    XhtmlText read;
    while (!reader.atEnd()) {
        const double parent = sizes.empty() ? defaultSize : sizes.back();
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement: {
            const double own =
                cssFontSize(reader.attributes().value(QLatin1String("style")).toString(), parent);
            sizes.push_back(std::isnan(own) ? parent : own);
            if (reader.name() == QLatin1String("br"))
                appendText(read, QStringLiteral("\n"), wholePoints(sizes.back()));
            break;
        }
        case QXmlStreamReader::EndElement:
            sizes.pop_back();
            break;
        case QXmlStreamReader::Characters:
            appendText(read, reader.text().toString(), wholePoints(parent));
            break;
        default:
            break;
        }
    }
    read.valid = !reader.hasError();
    return read;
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
