/*
 * Wraps libcurl's URL interface. parse_handle turns text into a CURLU handle with a lower-cased
 * host, parse_url copies the handle's parts into a Url, and with_query parses Url::text again to
 * replace only the query. The percent- and form-encoding helpers work byte by byte without curl.
 */
#include "core/net/url.hpp"

#include <curl/curl.h>

#include <memory>

#include "core/util/ascii.hpp"
#include "core/util/utf8.hpp"

namespace zelv::net {
namespace {

struct UrlDeleter {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
using UrlHandle = std::unique_ptr<CURLU, UrlDeleter>;

std::optional<std::string> get_part(CURLU* u, CURLUPart part) {
  char* out = nullptr;
  // curl allocates the text it returns; it is copied and then released with curl_free. A part the
  // address lacks gives none.
  if (curl_url_get(u, part, &out, 0) != CURLUE_OK || !out) return std::nullopt;
  std::string s(out);
  curl_free(out);
  return s;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Example: 0x2F gives "%2F" and a space gives "%20".
void append_hex(std::string& out, unsigned char c) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out += '%';
  out += kHex[c >> 4];
  out += kHex[c & 15];
}

// Parses into a curl handle with the host lower-cased; none when curl refuses the text.
UrlHandle parse_handle(std::string_view text) {
  UrlHandle u(curl_url());
  if (!u) return nullptr;
  std::string s(text);
  // Embedded NUL bytes would cut the text short inside curl.
  if (s.find('\0') != std::string::npos) return nullptr;
  // CURLU_NON_SUPPORT_SCHEME accepts schemes this curl build cannot fetch. CURLU_URLENCODE encodes
  // characters that may not appear in an address instead of rejecting them.
  if (curl_url_set(u.get(), CURLUPART_URL, s.c_str(), CURLU_NON_SUPPORT_SCHEME | CURLU_URLENCODE) != CURLUE_OK)
    return nullptr;
  if (auto host = get_part(u.get(), CURLUPART_HOST)) {
    std::string lower = *host;
    util::lower_ascii_in_place(lower);
    if (lower != *host && curl_url_set(u.get(), CURLUPART_HOST, lower.c_str(), 0) != CURLUE_OK) return nullptr;
  }
  return u;
}

}  // namespace

std::optional<Url> parse_url(std::string_view text) {
  UrlHandle u = parse_handle(text);
  if (!u) return std::nullopt;
  Url url;
  auto scheme = get_part(u.get(), CURLUPART_SCHEME);
  auto whole = get_part(u.get(), CURLUPART_URL);
  if (!scheme || !whole) return std::nullopt;
  url.scheme = *scheme;
  util::lower_ascii_in_place(url.scheme);
  url.host = get_part(u.get(), CURLUPART_HOST).value_or("");
  // A missing path is reported as "/".
  url.path = get_part(u.get(), CURLUPART_PATH).value_or("/");
  url.query = get_part(u.get(), CURLUPART_QUERY);
  url.fragment = get_part(u.get(), CURLUPART_FRAGMENT);
  // The whole address as curl rebuilds it, so it carries the lower-cased host.
  url.text = *whole;
  return url;
}

// Checks only the shape: a letter, then letters, digits, '+', '-' or '.', then ':'. "Mailto:x"
// gives "mailto" and "C:\\dir" gives "c", while "1a:" and ":x" give none.
std::optional<std::string> scheme_of(std::string_view text) {
  std::size_t colon = text.find(':');
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  auto c0 = static_cast<unsigned char>(text[0]);
  if (!util::ascii_alpha(static_cast<char>(c0))) return std::nullopt;
  for (std::size_t i = 1; i < colon; ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    if (!util::ascii_alnum(c) && c != '+' && c != '-' && c != '.') return std::nullopt;
  }
  std::string s(text.substr(0, colon));
  util::lower_ascii_in_place(s);
  return s;
}

std::string url_host(std::string_view url) {
  auto parsed = parse_url(url);
  return parsed ? parsed->host : std::string();
}

std::optional<std::string> with_query(const Url& url, std::string_view query) {
  // Parses the normalised text again instead of rebuilding from the parts, so the fragment and the
  // rest stay as curl wrote them.
  UrlHandle u = parse_handle(url.text);
  if (!u) return std::nullopt;
  std::string q(query);
  if (curl_url_set(u.get(), CURLUPART_QUERY, q.c_str(), 0) != CURLUE_OK) return std::nullopt;
  return get_part(u.get(), CURLUPART_URL);
}

std::string percent_decode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    // A '%' needs two hex digits after it: "100%", "%4" and "%zz" stay as written, while "a%2Fb"
    // becomes "a/b". The decoded bytes need not be valid UTF-8.
    if (s[i] == '%' && i + 2 < s.size()) {
      int hi = hex_value(s[i + 1]), lo = hex_value(s[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    out += s[i];
  }
  return out;
}

std::string percent_encode(std::string_view s, std::string_view keep) {
  std::string out;
  // Three bytes is the most one input byte can take once encoded.
  out.reserve(s.size() * 3);
  for (unsigned char c : s) {
    if (util::ascii_alnum(c) || keep.find(static_cast<char>(c)) != std::string_view::npos)
      out += static_cast<char>(c);
    else
      append_hex(out, c);
  }
  return out;
}

std::string percent_encode_all(std::string_view s) { return percent_encode(s, {}); }

QueryPairs parse_query(std::string_view query) {
  QueryPairs pairs;
  auto decode = [](std::string_view part) {
    std::string plus(part);
    for (char& c : plus)
      if (c == '+') c = ' ';
    return util::utf8_lossy(percent_decode(plus));
  };
  // "a=1&&b&c=x%3Dy+z" gives (a,"1"), (b,"") and (c,"x=y z"). Only the first '=' splits a piece.
  while (!query.empty()) {
    std::size_t amp = query.find('&');
    std::string_view piece = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    if (piece.empty()) continue;
    std::size_t eq = piece.find('=');
    if (eq == std::string_view::npos)
      pairs.emplace_back(decode(piece), std::string());
    else
      pairs.emplace_back(decode(piece.substr(0, eq)), decode(piece.substr(eq + 1)));
  }
  return pairs;
}

std::string form_encode(const QueryPairs& pairs) {
  std::string out;
  auto encode = [&out](std::string_view s) {
    for (unsigned char c : s) {
      if (util::ascii_alnum(c) || c == '*' || c == '-' || c == '.' || c == '_')
        out += static_cast<char>(c);
      else if (c == ' ')
        out += '+';
      else
        append_hex(out, c);
    }
  };
  for (const auto& [key, value] : pairs) {
    // Every pair adds at least "=", so '&' goes before every pair but the first. No pairs give "".
    if (!out.empty()) out += '&';
    encode(key);
    out += '=';
    encode(value);
  }
  return out;
}

}  // namespace zelv::net
