// Naming the rule behind each call the guard bot makes: a notice is matched by the
// sender's nick and the current text of one setting after the banner; "bot.info" is
// answered by the banner alone; a kick names its rule by its reason.

#include "tests/support/qt_printers.h"

#include "host/explain/notice_rules.h"

#include <gtest/gtest.h>

namespace {

// Hand-built calls go to recogniseAction with the sender and text of the message that led to them,
// and the sanction, rules and nick it returns are compared with expected values. Three helpers
// build the shapes of call: a room message, a kick already taken apart, and a stanza that is no
// kick. The table below gives each setting a text of its own, so a match points to one rule. Later
// tests copy and change that table, or ask NoticeTexts directly, to settle equal, empty and absent
// texts and the form a log keeps.
const QHash<QString, QString> settingTexts = {
    {"font_size_ost", "size warning"},     {"font_size_kick_txt", "size kick"},
    {"ost_link_comm", "link warning"},     {"ban_link_comm", "link kick"},
    {"ost_keywords_comm", "word warning"}, {"ban_keywords_comm", "word kick"},
    {"txt_link_nick", "nick kick"},
};

PrintedCall message(const QString &text)
{
    PrintedCall call;
    call.call.kind = VeskProtocolCall::Kind::ConferenceMessage;
    call.call.roomId = "lobby";
    call.call.text = text;
    return call;
}

PrintedCall kick(const QString &nick, const QString &seconds, const QString &reason)
{
    // The stanza's values are filled in directly and its XML stays unset, so these tests do not
    // depend on a parser.
    PrintedCall call;
    call.call.kind = VeskProtocolCall::Kind::Xml;
    call.isKick = true;
    // The order is room, nick, seconds, reason. All four are strings, so a swapped pair would
    // still compile and show only as wrong expectations.
    call.kick = {"lobby", nick, seconds, reason};
    return call;
}

PrintedCall otherXml()
{
    // isKick keeps its default here, and that alone sets this call apart from a kick, as both are
    // of kind Xml.
    PrintedCall call;
    call.call.kind = VeskProtocolCall::Kind::Xml;
    call.call.xml = "<presence/>";
    return call;
}

TEST(NoticeRulesTest, EachCallIsNamedByTheSettingTextItCarries)
{
    const NoticeTexts texts(settingTexts);
    // For a kick the seconds choose the sanction: "0" is a Kick, while "60" and "300" are a Ban.
    // An empty rule list means that the call was understood but no setting's text explains it. The
    // nick-links case has an empty sender, so the expected nick can come from the stanza alone.
    const struct {
        const char *name;
        PrintedCall call;
        const char *sender;
        const char *messageText;
        Sanction sanction;
        QList<GuardRule> rules;
        const char *nick;
    } cases[] = {
        {"font-size warning",
         message("Bot 1.0 - ola - size warning"),
         "ola",
         "x",
         Sanction::Warning,
         {GuardRule::FontSize},
         "ola"},
        {"links warning",
         message("Bot 1.0 - ola - link warning"),
         "ola",
         "x",
         Sanction::Warning,
         {GuardRule::Links},
         "ola"},
        {"keywords warning",
         message("Bot 1.0 - ola - word warning"),
         "ola",
         "x",
         Sanction::Warning,
         {GuardRule::Keywords},
         "ola"},
        {"banner reply",
         message("Bot 1.0"),
         "ola",
         "bot.info",
         Sanction::Reply,
         {GuardRule::BannerReply},
         "ola"},
        {"a warning sent for a bot.info that is screened too",
         message("Bot 1.0 - ola - word warning"),
         "ola",
         "bot.info",
         Sanction::Warning,
         {GuardRule::Keywords},
         "ola"},
        {"no reply to anything but bot.info exactly",
         message("Bot 1.0"),
         "ola",
         "bot.info ",
         Sanction::Message,
         {},
         "ola"},
        {"another sender's notice",
         message("Bot 1.0 - eve - link warning"),
         "ola",
         "x",
         Sanction::Message,
         {},
         "ola"},
        {"a text the settings do not hold",
         message("Bot 1.0 - ola - link warning!"),
         "ola",
         "x",
         Sanction::Message,
         {},
         "ola"},
        {"a warning text is no kick reason",
         kick("ola", "0", "Bot 1.0 - ola - link warning"),
         "ola",
         "x",
         Sanction::Kick,
         {},
         "ola"},
        {"font-size kick",
         kick("ola", "0", "Bot 1.0 - ola - size kick"),
         "ola",
         "x",
         Sanction::Kick,
         {GuardRule::FontSize},
         "ola"},
        {"links ban",
         kick("ola", "300", "Bot 1.0 - ola - link kick"),
         "ola",
         "x",
         Sanction::Ban,
         {GuardRule::Links},
         "ola"},
        {"keywords ban",
         kick("ola", "60", "Bot 1.0 - ola - word kick"),
         "ola",
         "x",
         Sanction::Ban,
         {GuardRule::Keywords},
         "ola"},
        {"links in the nick, named by the stanza's nick",
         kick("www.x.pl", "0", "Bot 1.0 - www.x.pl - nick kick"),
         "",
         "",
         Sanction::Kick,
         {GuardRule::NickLinks},
         "www.x.pl"},
        {"a stanza that is no kick", otherXml(), "ola", "x", Sanction::Xml, {}, ""},
    };
    for (const auto &c : cases) {
        const RecognisedAction action = recogniseAction(c.call, c.sender, c.messageText, texts);
        EXPECT_EQ(action.sanction, c.sanction) << c.name;
        // The whole list is compared, so a rule too many fails as well as one missing.
        EXPECT_EQ(action.rules, c.rules) << c.name;
        EXPECT_EQ(action.nick, c.nick) << c.name;
    }
    // The banner is "B" here and "Bot 1.0" above, so a match must not depend on what the banner
    // says. The seconds come back as the stanza's own string.
    EXPECT_EQ(recogniseAction(kick("ola", "300", "B - ola - link kick"), "ola", "", texts).seconds,
              "300");
}

TEST(NoticeRulesTest, SameTextForTwoRulesNamesBothAndAnEmptyTextIsTheBareNotice)
{
    QHash<QString, QString> same = settingTexts;
    // Links and keywords now warn with the same words, so a warning can no longer tell them apart.
    same["ost_keywords_comm"] = "link warning";
    same["txt_link_nick"] = "";
    const NoticeTexts texts(same);
    const RecognisedAction warning =
        recogniseAction(message("B - ola - link warning"), "ola", "", texts);
    // Both rules are named, links before keywords, and guardRuleNames joins them in that order
    // with "or".
    EXPECT_EQ(warning.rules, (QList<GuardRule>{GuardRule::Links, GuardRule::Keywords}));
    EXPECT_EQ(guardRuleNames(warning.rules), "links or keywords");
    // The reason ends right after the separator, which is the notice with an empty text. The other
    // kick texts are not empty, so the nick rule is left as the single match.
    EXPECT_EQ(recogniseAction(kick("ola", "0", "B - ola - "), "ola", "", texts).rules,
              QList<GuardRule>{GuardRule::NickLinks});
    // A setting the plug-in does not have matches nothing, not even the bare notice.
    EXPECT_TRUE(NoticeTexts().kickRules("B - ola - ", "ola").isEmpty());
    EXPECT_EQ(guardRuleNames({}), "no rule");
}

// The log holds a kick's reason in 8 bits: a letter beyond Latin-1 as "?", every other
// character, a NUL too, as it was.
TEST(NoticeRulesTest, TextsAsTheLogHoldsThemNameALoggedReason)
{
    // The first text has one letter beyond Latin-1, U+017C, and one within it, U+00F3. The second
    // is joined from pieces because a plain literal would end at its NUL when converted.
    const NoticeTexts texts({{"ban_link_comm", "\u017cadnych link\u00f3w"},
                             {"ban_keywords_comm", QString("no") + QChar(0) + "words"}});
    // asLogged returns a converted copy. The original still holds U+017C, so it must not match the
    // "?" of the logged reason below.
    const NoticeTexts logged = texts.asLogged();
    const QString loggedLinks = "B - ola - ?adnych link\u00f3w";
    const QString loggedWords = QString("B - ola - no") + QChar(0) + "words";
    EXPECT_EQ(logged.kickRules(loggedLinks, "ola"), QList<GuardRule>{GuardRule::Links});
    EXPECT_TRUE(texts.kickRules(loggedLinks, "ola").isEmpty());
    EXPECT_EQ(logged.kickRules(loggedWords, "ola"), QList<GuardRule>{GuardRule::Keywords});
    // A reason that stops where the NUL stood is a different text; matching it would mean that the
    // comparison ended at the NUL.
    EXPECT_TRUE(logged.kickRules("B - ola - no", "ola").isEmpty());
}

} // namespace
