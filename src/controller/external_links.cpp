#include "controller/external_links.hpp"

namespace zelv::controller {

bool is_external_allowed(std::string_view url) {
  if (url == kSupportChatUrl) return true;
  if (url.starts_with(kCatalogRepositoryUrl) || url.starts_with(kCatalogSiteUrl)) return true;
  constexpr std::string_view kScheme = "https://";
  if (!url.starts_with(kScheme)) return false;
  const std::string_view rest = url.substr(kScheme.size());
  for (std::string_view host : kGameSiteHosts)
    if (rest.starts_with(host) && rest.size() > host.size() && rest[host.size()] == '/') return true;
  return false;
}

}  // namespace zelv::controller
