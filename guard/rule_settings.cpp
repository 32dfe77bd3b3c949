/*
 * Turns the fields of the settings page into the plain values the rules work with. Every reader
 * looks its field up by a compile-time key and takes it as text, checked state, number or selected
 * id. No value is kept between calls, so two calls can differ if the page changes, and a caller
 * that needs one consistent set holds on to the snapshot.
 */
#include "guard/rule_settings.h"

#include "services/diagnostic_log.h"
#include "services/settings_keys.h"

#include "vesk_plugin.h"

namespace {

// The key is a template argument, so it must be a constant with static storage, and a misspelt
// name fails to compile instead of asking for a field that does not exist.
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
    // With no default case, a compiler that checks enum switches can point out a rule added later
    // without a text.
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
    // The items' ids are their places, "0" to "11"; the month is 28 days. Any other id
    // is the first item.
    static const QString seconds[] = {
        QStringLiteral("0"),       QStringLiteral("60"),      QStringLiteral("300"),
        QStringLiteral("600"),     QStringLiteral("900"),     QStringLiteral("1800"),
        QStringLiteral("3600"),    QStringLiteral("86400"),   QStringLiteral("604800"),
        QStringLiteral("1209600"), QStringLiteral("1814400"), QStringLiteral("2419200"),
    };
    // at(0) must not be read on an empty id, so 0 stands in; the size then fails both tests below
    // and "0" is returned.
    const ushort first = banTimeId.isEmpty() ? 0 : banTimeId.at(0).unicode();
    if (banTimeId.size() == 1 && first >= '0' && first <= '9')
        return seconds[first - '0'];
    // "11" gives seconds[10 + 1], "2419200", while "12" and "01" fall through to "0".
    if (banTimeId.size() == 2 && first == '1') {
        const ushort second = banTimeId.at(1).unicode();
        if (second == '0' || second == '1')
            return seconds[10 + (second - '0')];
    }
    return seconds[0];
}
