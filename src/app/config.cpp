#include "app/config.hpp"

#include <array>

#include "controller/catalog/catalog_mirrors.hpp"
#include "controller/catalog/external_links.hpp"

namespace zelv::app {

namespace {

// Where the images and videos the back end hands to the page are served from: the game's image CDNs,
// the catalog's site, raw file hosting, the catalog's data hub and its three static mirrors. The
// catalog hosts come from the catalog's own addresses, so a changed mirror cannot fall out of the policy.
constexpr std::array<std::string_view, 4> kGameCdns = {"https://cdn.cloudflare.steamstatic.com",
                                                       "https://cdn.akamai.steamstatic.com",
                                                       "https://*.steamstatic.com", "https://*.steamusercontent.com"};
// The data hub serves its files from a CDN of its own.
constexpr std::string_view kDataHubCdn = "https://*.hf.co";

// "https://host/path" -> "https://host".
std::string_view origin_of(std::string_view url) {
  const auto host = url.find("://");
  const auto path = url.find('/', host == std::string_view::npos ? 0 : host + 3);
  return url.substr(0, path);
}

void add(std::string& out, std::string_view source) {
  out += ' ';
  out += source;
}

void add_catalog_hosts(std::string& out) {
  add(out, origin_of(controller::kCatalogSiteUrl));
  add(out, origin_of(controller::kRawFileBase));
  add(out, origin_of(controller::kDataHubBase));
  add(out, kDataHubCdn);
  for (auto s : {controller::kSiteMirror1, controller::kSiteMirror2, controller::kSiteMirror3}) add(out, origin_of(s));
}

}  // namespace

std::string content_security_policy() {
  const std::string files = std::string(kFilesOrigin);
  // No <base>, no form submissions, no frames inside the page and no framing by anyone: the page needs
  // none of them, and with no frame of its own every bridge message comes from the page's main frame.
  std::string csp = "base-uri 'none'";
  csp += "; connect-src 'self' " + files + " zelv:";
  csp += "; default-src 'self'";
  csp += "; font-src 'self'";
  csp += "; form-action 'none'";
  csp += "; frame-ancestors 'none'";
  csp += "; frame-src 'none'";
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
