// The settings one room message is judged by, read from the settings page while the
// message is handled (a change applies from the next message).
#pragma once

#include <QString>

class VeskPlugin;

// The settings the rules judge by, taken once per message that passed both gates.
struct RuleSettings {
    bool floodSet = false;
    bool banLinks = false;
    bool banKeywords = false;
    QString keywordList;
    bool warnFirst = false;
    bool fontSizeSet = false;
    int fontSizeMin = 0;
    int fontSizeMax = 0;
    bool banNickLinks = false;
};

// The rules that send notices, each with its own texts on the settings page.
enum class NoticeRule { FontSize, Links, Keywords, NickLinks };

// The guarded-room list ("rooms") and the font size of the plug-in's own room messages
// ("ost_font_size_set"), read for every message before the gates.
QString readGuardedRooms(const VeskPlugin &plugin);
int readWarningFontSize(const VeskPlugin &plugin);

// Reads the snapshot and logs that it did.
RuleSettings readRuleSettings(const VeskPlugin &plugin);

// The texts of a rule's warning and kick reason and the ban time, read while the same
// message is handled, when a rule acts on an offence: a clean message needs none of
// them. The nick-link rule has no warning; its warning text is empty.
QString readWarningText(const VeskPlugin &plugin, NoticeRule rule);
QString readKickText(const VeskPlugin &plugin, NoticeRule rule);
QString readBanSeconds(const VeskPlugin &plugin);

// The ban time in seconds, as decimal text, for a "ban_count2" item id; "0" (a plain
// kick) for an id the combo box does not offer.
QString banSeconds(const QString &banTimeId);
