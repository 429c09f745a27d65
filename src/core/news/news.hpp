#pragma once
// The game's news from the public Steam Web API, turned into plain-text items for the page.
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/json.hpp"

namespace re2 {
class RE2;
}

namespace zelv::news {

inline constexpr std::string_view kSteamApiBase = "https://api.steampowered.com";
inline constexpr std::string_view kClanImageBase = "https://clan.cloudflare.steamstatic.com/images/";
inline constexpr std::string_view kNewsPath =
    "/ISteamNews/GetNewsForApp/v2/?appid=570&count=15&maxlength=0&format=json";
// News bodies are read into memory up to this size.
inline constexpr std::uint64_t kMaxNewsBody = 16ull << 20;
inline constexpr std::size_t kMaxTextChars = 6000;

// ZELV_STEAM_API_BASE when set and not empty (tests), else the public API.
std::string api_base();

// The news list in Steam's order, or the translated "Steam ответил ошибкой {0}".
std::expected<std::vector<json::Value>, std::string> fetch_news();

// {id, title, url, date, source, official, patch, image, text} of one item of Steam's list.
// Never fails; a non-object gives the empty item. The url is kept only when it is https, the
// image only when it is http(s); the text is plain text.
json::Value parse_news_item(const re2::RE2& patch_pattern, const json::Value& item);
// The compiled "(?i)patch|update|обновлен|gameplay".
const re2::RE2& patch_pattern();
// A body of BBCode, HTML and entities as plain text: tags gone, line structure kept, white space
// collapsed, at most 6000 characters.
std::string clean_text(std::string_view contents);

}  // namespace zelv::news
