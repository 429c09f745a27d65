#include "controller/catalog/external_links.hpp"

namespace zelv::controller {
namespace {

// `url` begins with `prefix` and the prefix ends at a path boundary, so a look-alike repository or
// site whose name only begins with the real one does not pass.
bool starts_at_boundary(std::string_view url, std::string_view prefix) {
  if (!url.starts_with(prefix)) return false;
  if (url.size() == prefix.size()) return true;
  const char next = url[prefix.size()];
  return next == '/' || next == '?' || next == '#';
}

}  // namespace

bool is_external_allowed(std::string_view url) {
  if (url == kSupportChatUrl) return true;
  if (starts_at_boundary(url, kCatalogRepositoryUrl) || starts_at_boundary(url, kCatalogSiteUrl)) return true;
  constexpr std::string_view kScheme = "https://";
  if (!url.starts_with(kScheme)) return false;
  const std::string_view rest = url.substr(kScheme.size());
  for (std::string_view host : kGameSiteHosts)
    if (rest.starts_with(host) && rest.size() > host.size() && rest[host.size()] == '/') return true;
  return false;
}

}  // namespace zelv::controller
