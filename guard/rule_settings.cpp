#include "rule_settings.h"

#include "diagnostic_log.h"
#include "polish_text.h"
#include "settings_keys.h"

#include "vesk_plugin.h"

namespace {

// The keys as texts, converted once: every message reads up to nineteen of them.
struct Keys {
    const QString rooms = QString::fromLatin1(SettingKey::rooms);
    const QString floodSet = QString::fromLatin1(SettingKey::floodSet);
    const QString banTime = QString::fromLatin1(SettingKey::banTime);
    const QString warnFirst = QString::fromLatin1(SettingKey::warnFirst);
    const QString warningFontSize = QString::fromLatin1(SettingKey::warningFontSize);
    const QString banNickLinks = QString::fromLatin1(SettingKey::banNickLinks);
    const QString nickLinkKickText = QString::fromLatin1(SettingKey::nickLinkKickText);
    const QString banLinks = QString::fromLatin1(SettingKey::banLinks);
    const QString linkKickText = QString::fromLatin1(SettingKey::linkKickText);
    const QString linkWarningText = QString::fromLatin1(SettingKey::linkWarningText);
    const QString banKeywords = QString::fromLatin1(SettingKey::banKeywords);
    const QString keywordKickText = QString::fromLatin1(SettingKey::keywordKickText);
    const QString keywordWarningText = QString::fromLatin1(SettingKey::keywordWarningText);
    const QString keywordList = QString::fromLatin1(SettingKey::keywordList);
    const QString fontSizeSet = QString::fromLatin1(SettingKey::fontSizeSet);
    const QString fontSizeMin = QString::fromLatin1(SettingKey::fontSizeMin);
    const QString fontSizeMax = QString::fromLatin1(SettingKey::fontSizeMax);
    const QString fontSizeKickText = QString::fromLatin1(SettingKey::fontSizeKickText);
    const QString fontSizeWarningText = QString::fromLatin1(SettingKey::fontSizeWarningText);
};

const Keys &keys()
{
    static const Keys instance;
    return instance;
}

} // namespace

QString readGuardedRooms(const VeskPlugin &plugin)
{
    return plugin.getPluginPref(keys().rooms).getText();
}

int readWarningFontSize(const VeskPlugin &plugin)
{
    return plugin.getPluginPref(keys().warningFontSize).getIntValue();
}

RuleSettings readRuleSettings(const VeskPlugin &plugin)
{
    const Keys &key = keys();
    RuleSettings settings;
    settings.floodSet = plugin.getPluginPref(key.floodSet).isChecked();
    settings.banLinks = plugin.getPluginPref(key.banLinks).isChecked();
    settings.banKeywords = plugin.getPluginPref(key.banKeywords).isChecked();
    settings.banTimeId = plugin.getPluginPref(key.banTime).getSelectedId();
    settings.keywordList = plugin.getPluginPref(key.keywordList).getText();
    settings.linkKickText = plugin.getPluginPref(key.linkKickText).getText();
    settings.keywordKickText = plugin.getPluginPref(key.keywordKickText).getText();
    settings.linkWarningText = plugin.getPluginPref(key.linkWarningText).getText();
    settings.keywordWarningText = plugin.getPluginPref(key.keywordWarningText).getText();
    settings.warnFirst = plugin.getPluginPref(key.warnFirst).isChecked();
    settings.fontSizeSet = plugin.getPluginPref(key.fontSizeSet).isChecked();
    settings.fontSizeMin = plugin.getPluginPref(key.fontSizeMin).getIntValue();
    settings.fontSizeMax = plugin.getPluginPref(key.fontSizeMax).getIntValue();
    settings.fontSizeWarningText = plugin.getPluginPref(key.fontSizeWarningText).getText();
    settings.fontSizeKickText = plugin.getPluginPref(key.fontSizeKickText).getText();
    settings.banNickLinks = plugin.getPluginPref(key.banNickLinks).isChecked();
    settings.nickLinkKickText = plugin.getPluginPref(key.nickLinkKickText).getText();
    settings.banSeconds = banSeconds(settings.banTimeId);
    writeLog("Vesk Fields read \n");
    return settings;
}

QString banSeconds(const QString &banTimeId)
{
    // The month is 28 days.
    static const struct {
        QLatin1String id;
        QString seconds;
    } banTimes[] = {
        {QLatin1String("0"), QStringLiteral("0")},
        {QLatin1String("1"), QStringLiteral("60")},
        {QLatin1String("2"), QStringLiteral("300")},
        {QLatin1String("3"), QStringLiteral("600")},
        {QLatin1String("4"), QStringLiteral("900")},
        {QLatin1String("5"), QStringLiteral("1800")},
        {QLatin1String("6"), QStringLiteral("3600")},
        {QLatin1String("7"), QStringLiteral("86400")},
        {QLatin1String("8"), QStringLiteral("604800")},
        {QLatin1String("9"), QStringLiteral("1209600")},
        {QLatin1String("10"), QStringLiteral("1814400")},
        {QLatin1String("11"), QStringLiteral("2419200")},
    };
    for (const auto &banTime : banTimes) {
        if (banTimeId == banTime.id)
            return banTime.seconds;
    }
    return banTimes[0].seconds;
}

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
