#include "core/net/direct_link.hpp"

#include <re2/re2.h>

#include <fmt/format.h>

#include "core/util/unicode.hpp"
#include "i18n/i18n.hpp"

namespace zelv::net {
namespace {

// Replaces every non-overlapping match from left to right: "/a/blob/b/blob/" with "/blob/" turned
// into "/resolve/" changes both matches.
std::string replace_all(std::string_view s, std::string_view from, std::string_view to) {
  std::string out;
  std::size_t pos = 0;
  while (true) {
    std::size_t hit = s.find(from, pos);
    if (hit == std::string_view::npos) break;
    out.append(s.substr(pos, hit - pos));
    out.append(to);
    pos = hit + from.size();
  }
  out.append(s.substr(pos));
  return out;
}

bool is_disk_host(std::string_view host) {
  // Compiled once. FullMatch needs the whole host to match, so a longer host that merely contains
  // the pattern fails.
  static const RE2 site(R"re(disk\.yandex\.\w+)re");
  return host == hosts::kDiskShort || RE2::FullMatch(host, site);
}

// The share link's own host or any host below it.
bool is_file_share_host(std::string_view host) {
  // The dot check accepts "dl." followed by the share host but rejects a host that only ends in
  // the same letters, such as "my" followed by it.
  return host == hosts::kFileShare || (host.size() > hosts::kFileShare.size() && host.ends_with(hosts::kFileShare) &&
                                       host[host.size() - hosts::kFileShare.size() - 1] == '.');
}

// The whole public link is percent-encoded as the value of public_key. A failed request, a non-2xx
// status and a missing "href" each give their own message.
FsResult<std::string> resolve_disk(const Url& url, const LinkOptions& options) {
  RequestOptions request;
  request.time_limit = options.disk_limit;
  request.no_cache = false;
  request.via = options.via;
  std::string api =
      fmt::format("{}/v1/disk/public/resources/download?public_key={}", options.disk_api, percent_encode_all(url.text));
  auto response = http_get(api, request);
  if (!response) return std::unexpected(FsError::other(i18n::tr("Яндекс Диск не отвечает")));
  if (response->status < 200 || response->status > 299)
    return std::unexpected(FsError::other(i18n::tr("Яндекс Диск не отдал файл (ссылка закрыта или это папка)")));
  auto value = json::parse(response->body);
  if (!value || !value->is_object()) return std::unexpected(yandex_no_link_error());
  const json::Value* href = json::member(*value, "href");
  if (!href || !href->is_string()) return std::unexpected(yandex_no_link_error());
  return href->get<std::string>();
}

}  // namespace

// Removes every "dl" pair, duplicates included, and keeps the others in order.
QueryPairs query_without_dl(const QueryPairs& pairs) {
  QueryPairs out;
  for (const auto& pair : pairs)
    if (pair.first != "dl") out.push_back(pair);
  return out;
}

FsError yandex_no_link_error() { return FsError::other(i18n::tr("Яндекс Диск не отдал ссылку на файл")); }

FsResult<std::string> direct_link(std::string_view link, const LinkOptions& options) {
  std::string_view text = util::trim_space(link);
  auto url = parse_url(text);
  if (!url) {
    // Something that names a scheme curl cannot parse ("mailto:...", "host:port/...") is still a
    // link of the wrong kind; anything else is not a link at all.
    auto scheme = scheme_of(text);
    if (scheme && *scheme != "http" && *scheme != "https")
      return std::unexpected(FsError::other(i18n::tr("Нужна ссылка, начинающаяся с http:// или https://")));
    return std::unexpected(FsError::other(i18n::tr("Это не похоже на ссылку")));
  }
  if (url->scheme != "http" && url->scheme != "https")
    return std::unexpected(FsError::other(i18n::tr("Нужна ссылка, начинающаяся с http:// или https://")));

  std::string_view host = url->host;
  while (host.starts_with("www.")) host.remove_prefix(4);
  const std::string& path = url->path;

  if (host == hosts::kDataHub) {
    // Only blob pages are rewritten, and the original query is dropped: "/o/m/blob/main/f.bin"
    // becomes "/o/m/resolve/main/f.bin?download=true" on kDataHub.
    if (path.find("/blob/") == std::string::npos) return url->text;
    return fmt::format("https://{}{}?download=true", hosts::kDataHub, replace_all(path, "/blob/", "/resolve/"));
  }
  if (is_file_share_host(host)) {
    // Any existing dl is replaced by a single dl=1 at the end. If the query cannot be rebuilt, the
    // link is returned as it was.
    QueryPairs pairs = query_without_dl(parse_query(url->query.value_or("")));
    pairs.emplace_back("dl", "1");
    if (auto rebuilt = with_query(*url, form_encode(pairs))) return *rebuilt;
    return url->text;
  }
  if (host == hosts::kDriveFiles || host == hosts::kDriveDocs) {
    // The id comes from "/d/<id>" in the path (at least 10 word characters or dashes), otherwise
    // from the first "id" query pair. For example, "/file/d/abcdefghij12/view" gives
    // "abcdefghij12".
    static const RE2 id_in_path(R"re(/d/([\w-]{10,}))re");
    std::string id;
    if (!RE2::PartialMatch(path, id_in_path, &id)) {
      for (const auto& [key, value] : parse_query(url->query.value_or("")))
        if (key == "id") {
          id = value;
          break;
        }
    }
    if (id.empty()) return url->text;
    return fmt::format("https://{}/download?id={}&export=download&confirm=t", hosts::kDriveDownload,
                       percent_encode_all(id));
  }
  if (host == hosts::kCodeSite) {
    // Both blob and raw pages map to the raw host, and the query is dropped:
    // "/o/r/blob/main/a.zip" becomes "o/r/main/a.zip" on kCodeRaw.
    static const RE2 file_page(R"re(^/([^/]+)/([^/]+)/(?:blob|raw)/(.+)$)re");
    std::string owner, repo, rest;
    if (!RE2::FullMatch(path, file_page, &owner, &repo, &rest)) return url->text;
    return fmt::format("https://{}/{}/{}/{}", hosts::kCodeRaw, owner, repo, rest);
  }
  if (is_disk_host(host)) return resolve_disk(*url, options);
  return url->text;
}

}  // namespace zelv::net
