// The keys under which the settings page stores its fields.
#pragma once

#include "list_text/keyword_words.h"
#include "list_text/room_names.h"

#include <QString>

namespace SettingKey {
// The two lists are read by list_text/, which names them for the dialog as well.
inline constexpr const auto &rooms = guardedRoomsKey;
inline constexpr char floodSet[] = "flood_set";
inline constexpr char floodInterval[] = "tm_count";
inline constexpr char banTime[] = "ban_count2";
inline constexpr char warnFirst[] = "ost_set";
inline constexpr char warningFontSize[] = "ost_font_size_set";
inline constexpr char banNickLinks[] = "ban_link_nick";
inline constexpr char nickLinkKickText[] = "txt_link_nick";
inline constexpr char banLinks[] = "ban_linki";
inline constexpr char linkKickText[] = "ban_link_comm";
inline constexpr char linkWarningText[] = "ost_link_comm";
inline constexpr char banKeywords[] = "ban_keywords";
inline constexpr char keywordKickText[] = "ban_keywords_comm";
inline constexpr char keywordWarningText[] = "ost_keywords_comm";
inline constexpr const auto &keywordList = keywordListKey;
inline constexpr char fontSizeSet[] = "font_size_set";
inline constexpr char fontSizeMin[] = "font_size_min";
inline constexpr char fontSizeMax[] = "font_size_max";
inline constexpr char fontSizeKickText[] = "font_size_kick_txt";
inline constexpr char fontSizeWarningText[] = "font_size_ost";
} // namespace SettingKey

// `key` as the text the settings store looks a field up by, converted once for the life
// of the process: the settings are read for every message.
template <const char *key>
const QString &settingKeyText()
{
    static const QString text = QString::fromLatin1(key);
    return text;
}
