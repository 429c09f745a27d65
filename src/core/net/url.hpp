#pragma once
// Address handling for the HTTP client and link rewriting: parsing absolute http(s) addresses,
// percent- and form-encoding of query pairs.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zelv::net {

using QueryPairs = std::vector<std::pair<std::string, std::string>>;

// An absolute address split into its parts. `host` is lower-cased; `path`, `query` and `fragment`
// keep their percent-encoding (characters that may not stand in an address are encoded).
struct Url {
  std::string scheme;  // lower case
  std::string host;
  std::string path;                     // "/" at least for http(s)
  std::optional<std::string> query;     // without the "?"
  std::optional<std::string> fragment;  // without the "#"
  std::string text;                     // the whole normalised address
};

// Parses an absolute address of any scheme that has an authority ("scheme://host...").
std::optional<Url> parse_url(std::string_view text);

// The scheme of a text that begins like an address ("name:"), lower-cased; none otherwise.
std::optional<std::string> scheme_of(std::string_view text);

// The host of an address; empty when it cannot be parsed or has none.
std::string url_host(std::string_view url);

// The address with its query replaced by `query` (already encoded); its fragment is kept.
std::optional<std::string> with_query(const Url& url, std::string_view query);

// Decodes "%XY" sequences into bytes; a "%" not followed by two hex digits stays as written.
std::string percent_decode(std::string_view s);
// Encodes every byte except ASCII letters, digits and the bytes of `keep` as "%XY" (upper-case hex).
std::string percent_encode(std::string_view s, std::string_view keep);
// Encodes every byte except ASCII letters and digits as "%XY" (upper-case hex).
std::string percent_encode_all(std::string_view s);

// The pairs of a form-encoded query ("+" is a space, pieces without "=" have an empty value,
// empty pieces are skipped), decoded to text (invalid UTF-8 replaced).
QueryPairs parse_query(std::string_view query);
// Form-encodes pairs: letters, digits and "*-._" stay, a space becomes "+", other bytes "%XY".
std::string form_encode(const QueryPairs& pairs);

}  // namespace zelv::net
