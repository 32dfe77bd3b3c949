#include "guard/rule_settings.h"

#include "services/diagnostic_log.h"
#include "services/settings_keys.h"

#include "vesk_plugin.h"

namespace {

template <const char *key>
VeskField field(const VeskPlugin &plugin)
{
    return plugin.getPluginPref(settingKeyText<key>());
}

} // namespace

QString readGuardedRooms(const VeskPlugin &plugin)
{
    return field<SettingKey::rooms>(plugin).getText();
}

int readWarningFontSize(const VeskPlugin &plugin)
{
    return field<SettingKey::warningFontSize>(plugin).getIntValue();
}

RuleSettings readRuleSettings(const VeskPlugin &plugin)
{
    RuleSettings settings;
    settings.floodSet = field<SettingKey::floodSet>(plugin).isChecked();
    settings.banLinks = field<SettingKey::banLinks>(plugin).isChecked();
    settings.banKeywords = field<SettingKey::banKeywords>(plugin).isChecked();
    settings.keywordList = field<SettingKey::keywordList>(plugin).getText();
    settings.warnFirst = field<SettingKey::warnFirst>(plugin).isChecked();
    settings.fontSizeSet = field<SettingKey::fontSizeSet>(plugin).isChecked();
    settings.fontSizeMin = field<SettingKey::fontSizeMin>(plugin).getIntValue();
    settings.fontSizeMax = field<SettingKey::fontSizeMax>(plugin).getIntValue();
    settings.banNickLinks = field<SettingKey::banNickLinks>(plugin).isChecked();
    writeLog("Vesk Fields read \n");
    return settings;
}

QString readWarningText(const VeskPlugin &plugin, NoticeRule rule)
{
    switch (rule) {
    case NoticeRule::FontSize:
        return field<SettingKey::fontSizeWarningText>(plugin).getText();
    case NoticeRule::Links:
        return field<SettingKey::linkWarningText>(plugin).getText();
    case NoticeRule::Keywords:
        return field<SettingKey::keywordWarningText>(plugin).getText();
    case NoticeRule::NickLinks:
        break;
    }
    return QString();
}

QString readKickText(const VeskPlugin &plugin, NoticeRule rule)
{
    switch (rule) {
    case NoticeRule::FontSize:
        return field<SettingKey::fontSizeKickText>(plugin).getText();
    case NoticeRule::Links:
        return field<SettingKey::linkKickText>(plugin).getText();
    case NoticeRule::Keywords:
        return field<SettingKey::keywordKickText>(plugin).getText();
    case NoticeRule::NickLinks:
        return field<SettingKey::nickLinkKickText>(plugin).getText();
    }
    return QString();
}

QString readBanSeconds(const VeskPlugin &plugin)
{
    return banSeconds(field<SettingKey::banTime>(plugin).getSelectedId());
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
