/*
 * Works out which rule made the bot send something by comparing its text with the texts in the
 * settings. NoticeTexts::ofSettings() collects those texts by key, warningRules() and kickRules()
 * go through ruleTexts and keep the rules whose text the notice ends with, and recogniseAction()
 * turns the outcome into a sanction, a nick and rules. Matching depends on the texts being those
 * in force when the notice was written.
 */
#include "host/explain/notice_rules.h"

#include "services/log_lines.h"
#include "services/settings_keys.h"

#include <QStringList>

namespace {

struct RuleTexts {
    GuardRule rule;
    const char *warningKey; // null: the rule never warns
    // Needed in every row: kickRules() uses it without the null test that warningKey gets.
    const char *kickKey;
};

// The order of the rows is the order of the rules in every result. BannerReply has no row because
// no setting holds its text; recogniseAction() assigns it.
const RuleTexts ruleTexts[] = {
    {GuardRule::FontSize, SettingKey::fontSizeWarningText, SettingKey::fontSizeKickText},
    {GuardRule::Links, SettingKey::linkWarningText, SettingKey::linkKickText},
    {GuardRule::Keywords, SettingKey::keywordWarningText, SettingKey::keywordKickText},
    {GuardRule::NickLinks, nullptr, SettingKey::nickLinkKickText},
};

// Compares the whole ending, so the banner before it may be anything. For nick Ann, "X - Ann - No
// links" carries "No links" but not "links", because the nick and separator must stand directly
// before the text.
bool carries(const QString &notice, const QString &nick, const QString &settingText)
{
    const QLatin1String separator(" - ");
    return notice.endsWith(separator + nick + separator + settingText);
}

} // namespace

QString guardRuleName(GuardRule rule)
{
    switch (rule) {
    case GuardRule::FontSize:
        return QStringLiteral("font size");
    case GuardRule::Links:
        return QStringLiteral("links");
    case GuardRule::Keywords:
        return QStringLiteral("keywords");
    case GuardRule::NickLinks:
        return QStringLiteral("links in the nick");
    case GuardRule::BannerReply:
        break;
    }
    // Serves BannerReply, and also gives a result for a value outside the enum.
    return QStringLiteral("banner reply");
}

QString guardRuleNames(const QList<GuardRule> &rules)
{
    if (rules.isEmpty())
        return QStringLiteral("no rule");
    QStringList names;
    for (const GuardRule rule : rules)
        names << guardRuleName(rule);
    return names.join(QStringLiteral(" or "));
}

NoticeTexts NoticeTexts::ofSettings(VeskPlugin &plugin)
{
    QHash<QString, QString> texts;
    for (const RuleTexts &rule : ruleTexts) {
        for (const char *key : {rule.warningKey, rule.kickKey}) {
            if (key == nullptr)
                continue;
            const VeskField *field = VeskHost::settingsField(plugin, QLatin1String(key));
            // A key that fails here stays out of the map and can never match. An empty text is
            // stored, though, and matches a notice that ends right after the second separator.
            if (field && VeskHostFields::kind(*field) == VeskHostFields::Kind::TextEdit)
                texts.insert(QLatin1String(key), field->getText());
        }
    }
    return NoticeTexts(texts);
}

NoticeTexts::NoticeTexts(QHash<QString, QString> textsByKey)
    : m_textsByKey(std::move(textsByKey))
{}

// Returns every match, not the first: when two settings hold the same text, the notice alone
// cannot tell the rules apart.
QList<GuardRule> NoticeTexts::warningRules(const QString &text, const QString &nick) const
{
    QList<GuardRule> rules;
    for (const RuleTexts &rule : ruleTexts) {
        if (rule.warningKey == nullptr)
            continue;
        const auto found = m_textsByKey.constFind(QLatin1String(rule.warningKey));
        if (found != m_textsByKey.cend() && carries(text, nick, *found))
            rules << rule.rule;
    }
    return rules;
}

QList<GuardRule> NoticeTexts::kickRules(const QString &reason, const QString &nick) const
{
    QList<GuardRule> rules;
    for (const RuleTexts &rule : ruleTexts) {
        const auto found = m_textsByKey.constFind(QLatin1String(rule.kickKey));
        if (found != m_textsByKey.cend() && carries(reason, nick, *found))
            rules << rule.rule;
    }
    return rules;
}

// Compare the result only with reasons that went through the same conversion: a setting "Łink"
// becomes "?ink" here and no longer matches the text as sent.
NoticeTexts NoticeTexts::asLogged() const
{
    QHash<QString, QString> logged;
    for (auto text = m_textsByKey.cbegin(); text != m_textsByKey.cend(); ++text) {
        // With its size: a conversion of the whole array would stop at a NUL.
        const QByteArray bytes = text.value().toLatin1();
        logged.insert(text.key(), QString::fromLatin1(bytes.constData(), bytes.size()));
    }
    return NoticeTexts(logged);
}

QString sanctionName(Sanction sanction)
{
    switch (sanction) {
    case Sanction::Reply:
        return QStringLiteral("reply");
    case Sanction::Warning:
        return QStringLiteral("warning");
    case Sanction::Message:
        return QStringLiteral("message");
    case Sanction::Kick:
        return QStringLiteral("kick");
    case Sanction::Ban:
        return QStringLiteral("ban");
    case Sanction::Xml:
        return QStringLiteral("xml");
    case Sanction::Unsent:
        break;
    }
    return QStringLiteral("unsent");
}

// Unsent is never the result here. A chat message that fits neither case below keeps the default,
// Message, with the sender as its nick.
RecognisedAction recogniseAction(const PrintedCall &call, const QString &senderNick,
                                 const QString &messageText, const NoticeTexts &texts)
{
    RecognisedAction action;
    if (call.call.kind == VeskProtocolCall::Kind::ConferenceMessage) {
        action.nick = senderNick;
        action.rules = texts.warningRules(call.call.text, senderNick);
        // The warning texts are tried first, so a warning sent in answer to the banner request
        // still counts as a warning. The reply is told by the request, which must equal the whole
        // message, not by what was sent.
        if (!action.rules.isEmpty()) {
            action.sanction = Sanction::Warning;
        } else if (messageText == QLatin1String(bannerRequest)) {
            action.sanction = Sanction::Reply;
            action.rules << GuardRule::BannerReply;
        }
        return action;
    }
    if (!call.isKick) {
        // Nick and rules stay empty, as a stanza that is no kick is not tied to anyone.
        action.sanction = Sanction::Xml;
        return action;
    }
    // The stanza names the nick as the message carried it: the sender's.
    action.nick = call.kick.nick;
    action.seconds = call.kick.seconds;
    // Compared as text: "0" is a kick, while "600" is a ban.
    action.sanction = call.kick.seconds == QLatin1String("0") ? Sanction::Kick : Sanction::Ban;
    action.rules = texts.kickRules(call.kick.reason, call.kick.nick);
    return action;
}
