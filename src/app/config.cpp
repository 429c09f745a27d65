#include "app/config.hpp"

#include <array>

#include "controller/catalog_mirrors.hpp"

namespace zelv::app {

namespace {

// Where the images and videos the back end hands to the page are served from: the game's image CDNs,
// the catalog's site, raw file hosting, the catalog's data hub and its three static mirrors.
constexpr std::array<std::string_view, 4> kGameCdns = {"https://cdn.cloudflare.steamstatic.com",
                                                       "https://cdn.akamai.steamstatic.com",
                                                       "https://*.steamstatic.com", "https://*.steamusercontent.com"};
constexpr std::string_view kCatalogSite = "https://velquin-community.github.io";
constexpr std::string_view kRawHosting = "https://raw.githubusercontent.com";
constexpr std::array<std::string_view, 2> kDataHub = {"https://huggingface.co", "https://*.hf.co"};
// The static mirrors the catalog is fetched from: its previews are served from the one that answered.
constexpr std::array<std::string_view, 3> kMirrors = {controller::kSiteMirror1, controller::kSiteMirror2,
                                                      controller::kSiteMirror3};

void add(std::string& out, std::string_view source) {
  out += ' ';
  out += source;
}

void add_catalog_hosts(std::string& out) {
  add(out, kCatalogSite);
  add(out, kRawHosting);
  for (auto s : kDataHub) add(out, s);
  for (auto s : kMirrors) add(out, s);
}

}  // namespace

std::string content_security_policy() {
  const std::string files = std::string(kFilesOrigin);
  std::string csp = "connect-src 'self' " + files + " zelv:";
  csp += "; default-src 'self'";
  csp += "; font-src 'self'";
  csp += "; img-src 'self' data: blob: " + files + " zelv:";
  for (auto s : kGameCdns) add(csp, s);
  add_catalog_hosts(csp);
  csp += "; media-src 'self' blob: " + files + " zelv:";
  add_catalog_hosts(csp);
  csp += "; script-src 'self'";
  csp += "; style-src 'self' 'unsafe-inline'";
  return csp;
}

bool is_app_url(std::string_view url) {
  const std::string prefix = std::string(kAppOrigin) + "/";
  return url.starts_with(prefix) || url == kAppOrigin;
}

}  // namespace zelv::app
