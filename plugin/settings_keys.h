// The keys under which the settings page stores its fields.
#pragma once

namespace SettingKey {
// The same string as guardedRoomsKey in list_text/room_names.h: both name one setting, so change
// them together.
constexpr char rooms[] = "rooms";
constexpr char floodSet[] = "flood_set";
// Seconds, from 1 to 30 on the page, 3 at first.
constexpr char floodInterval[] = "tm_count";
// Holds a combo box id from "0" to "11", not a duration: "0" is a kick, "3" stands for 10 minutes.
constexpr char banTime[] = "ban_count2";
constexpr char warnFirst[] = "ost_set";
constexpr char warningFontSize[] = "ost_font_size_set";
constexpr char banNickLinks[] = "ban_link_nick";
constexpr char nickLinkKickText[] = "txt_link_nick";
constexpr char banLinks[] = "ban_linki";
constexpr char linkKickText[] = "ban_link_comm";
constexpr char linkWarningText[] = "ost_link_comm";
constexpr char banKeywords[] = "ban_keywords";
constexpr char keywordKickText[] = "ban_keywords_comm";
constexpr char keywordWarningText[] = "ost_keywords_comm";
// Must stay equal to keywordListKey in list_text/keyword_words.h.
constexpr char keywordList[] = "list_keywords";
constexpr char fontSizeSet[] = "font_size_set";
constexpr char fontSizeMin[] = "font_size_min";
constexpr char fontSizeMax[] = "font_size_max";
constexpr char fontSizeKickText[] = "font_size_kick_txt";
constexpr char fontSizeWarningText[] = "font_size_ost";
} // namespace SettingKey
