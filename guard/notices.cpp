#include "guard/notices.h"

#include "services/windows1250_text.h"

const QString &infoBanner()
{
    // Decoded once: the banner is a constant. Kestrix Plugin 0.0.13 by Zespół Kestrix
    static const QString banner = fromWindows1250("Kestrix Plugin 0.0.13 by Zesp\xf3\xb3"
                                                  " Kestrix");
    return banner;
}

namespace {

// The parts in one buffer, made to measure.
QString prefixedText(const QString &banner, const QString &nick, const QString &settingText)
{
    const QStringView separator = noticeSeparator();
    QString text;
    text.reserve(banner.size() + nick.size() + 2 * int(separator.size()) + settingText.size());
    text += banner;
    text.append(separator.data(), int(separator.size()));
    text += nick;
    text.append(separator.data(), int(separator.size()));
    text += settingText;
    return text;
}

} // namespace

QString noticePrefix(const QString &banner, const QString &nick)
{
    return prefixedText(banner, nick, QString());
}

QString noticeText(const QString &prefix, const QString &settingText)
{
    return prefix + settingText;
}

QString noticeText(const QString &banner, const QString &nick, const QString &settingText)
{
    return prefixedText(banner, nick, settingText);
}

QList<VeskTextFormat> warnFormats(int fontSize)
{
    // The run last made is handed out again while the size stays: a copy shares it.
    static QList<VeskTextFormat> runs;
    if (runs.isEmpty() || runs.constFirst().fontSize != fontSize) {
        VeskTextFormat run;
        run.offset = 0;
        run.length = 0;
        run.color = QStringLiteral("#000000");
        run.fontSize = fontSize;
        run.fontFamily = QStringLiteral("Arial");
        run.flags = 1;
        runs = {run};
    }
    return runs;
}
