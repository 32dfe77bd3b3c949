#include "guard/notices.h"

#include "services/windows1250_text.h"

const QString &infoBanner()
{
    // Decoded once: the banner is a constant. Kestrix Plugin 0.0.13 by Zespół Kestrix
    static const QString banner = fromWindows1250("Kestrix Plugin 0.0.13 by Zesp\xf3\xb3"
                                                  " Kestrix");
    return banner;
}

QString noticePrefix(const QString &banner, const QString &nick)
{
    const QLatin1String separator(" - ");
    QString prefix;
    prefix.reserve(banner.size() + nick.size() + 2 * separator.size());
    prefix += banner;
    prefix += separator;
    prefix += nick;
    prefix += separator;
    return prefix;
}

QString noticeText(const QString &prefix, const QString &settingText)
{
    return prefix + settingText;
}

QList<VeskTextFormat> warnFormats(int fontSize)
{
    VeskTextFormat run;
    run.offset = 0;
    run.length = 0;
    run.color = QStringLiteral("#000000");
    run.fontSize = fontSize;
    run.fontFamily = QStringLiteral("Arial");
    run.flags = 1;
    return {run};
}
