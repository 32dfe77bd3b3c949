// Naming the rule behind each thing the guard bot sent. Every warning and kick reason it
// writes is its banner, " - ", the sender's nick, " - " and the text of one setting, and
// its reply to "bot.info" is the banner alone. The banner is the plug-in's own and not
// on its settings page, so a notice is recognised by what follows the banner: " - NICK - "
// and the current text of the setting.
#pragma once

#include "host/session/call_output.h"

#include "vesk_host.h"

#include <QHash>
#include <QList>
#include <QString>

// In the order the bot runs its rules; the banner reply comes before all of them.
enum class GuardRule { FontSize, Links, Keywords, NickLinks, BannerReply };

// "font size", "links", "keywords", "links in the nick", "banner reply"
QString guardRuleName(GuardRule rule);
// The names joined by " or " (several rules whose settings hold the same text), or
// "no rule" for none.
QString guardRuleNames(const QList<GuardRule> &rules);

// The warning and kick texts of the settings as they stood at one moment.
class NoticeTexts {
public:
    // The texts stored for `plugin` now. A key the plug-in did not register as a text
    // edit matches nothing.
    static NoticeTexts ofSettings(VeskPlugin &plugin);
    // From setting keys and texts, such as "ost_link_comm".
    explicit NoticeTexts(QHash<QString, QString> textsByKey = {});

    // The rules whose warning (or kick reason) is `text` for a message from `nick`.
    QList<GuardRule> warningRules(const QString &text, const QString &nick) const;
    QList<GuardRule> kickRules(const QString &reason, const QString &nick) const;

    // The texts as the plug-in's 8-bit log holds them, every character beyond Latin-1 a
    // "?": for naming a kick by the reason it logged.
    NoticeTexts asLogged() const;

private:
    QHash<QString, QString> m_textsByKey;
};

enum class Sanction {
    Reply,   // the banner reply
    Warning, // a message carrying a rule's warning
    Message, // a message carrying no rule's text
    Kick,    // a kick stanza with no ban time
    Ban,     // a kick stanza with a ban time
    Xml,     // a stanza that is no kick
    Unsent   // a kick or ban that is no well-formed XML: logged, never sent
};

// "reply", "warning", "message", "kick", "ban", "xml", "unsent"
QString sanctionName(Sanction sanction);

struct RecognisedAction {
    Sanction sanction = Sanction::Message;
    QList<GuardRule> rules; // empty when no rule's text matches
    QString nick;           // whom it concerns: the sender warned or answered, the nick kicked
    QString seconds;        // a ban's length as the stanza gives it
};

// What `call` is, sent while the plug-in handled a message from `senderNick` whose text
// was `messageText`, with `texts` the settings of that moment.
RecognisedAction recogniseAction(const PrintedCall &call, const QString &senderNick,
                                 const QString &messageText, const NoticeTexts &texts);
