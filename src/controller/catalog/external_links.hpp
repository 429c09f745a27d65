#pragma once
// The web addresses the page may have opened in the user's browser, and the program's own ones.
#include <array>
#include <string_view>

namespace zelv::controller {

// The maker's support chat, opened by `openSupport`; allowed only exactly as written.
inline constexpr std::string_view kSupportChatUrl = "https://t.me/zelvora_support";
// The community catalog's source repository page and its web site: allowed with anything below.
inline constexpr std::string_view kCatalogRepositoryUrl = "https://github.com/velquin-community/velquin";
inline constexpr std::string_view kCatalogSiteUrl = "https://velquin-community.github.io/velquin";
// The game store's site, the game community site, the official game site (with and without "www.")
// and the store's content-delivery host: allowed with any path.
inline constexpr std::array<std::string_view, 5> kGameSiteHosts = {
    "store.steampowered.com", "steamcommunity.com", "www.dota2.com", "dota2.com", "cdn.akamai.steamstatic.com"};

// The address matches one of the four patterns (compared case-sensitively, https only): the support
// chat exactly, an address that begins with the catalog's repository page or site followed by the
// end, "/", "?" or "#", or an address
// whose host is one of the game sites followed by "/".
bool is_external_allowed(std::string_view url);

}  // namespace zelv::controller
