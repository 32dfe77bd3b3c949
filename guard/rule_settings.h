// The settings one room message is judged by, read from the settings page while the
// message is handled (a change applies from the next message).
#pragma once

#include <QString>

class VeskPlugin;

// The settings the rules read, taken once per message that passed both gates.
struct RuleSettings {
    bool floodSet = false;
    bool banLinks = false;
    bool banKeywords = false;
    QString banTimeId;
    QString keywordList;
    QString linkKickText;
    QString keywordKickText;
    QString linkWarningText;
    QString keywordWarningText;
    bool warnFirst = false;
    bool fontSizeSet = false;
    int fontSizeMin = 0;
    int fontSizeMax = 0;
    QString fontSizeWarningText;
    QString fontSizeKickText;
    bool banNickLinks = false;
    QString nickLinkKickText;
    // Derived from banTimeId.
    QString banSeconds;
};

// The guarded-room list ("rooms") and the font size of the plug-in's own room messages
// ("ost_font_size_set"), read for every message before the gates.
QString readGuardedRooms(const VeskPlugin &plugin);
int readWarningFontSize(const VeskPlugin &plugin);

// Reads the snapshot and logs that it did.
RuleSettings readRuleSettings(const VeskPlugin &plugin);

// The ban time in seconds, as decimal text, for a "ban_count2" item id; "0" (a plain
// kick) for an id the combo box does not offer.
QString banSeconds(const QString &banTimeId);
