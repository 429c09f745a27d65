/*
 * Parses the update server's feed and derives from it the texts and addresses the updater uses.
 * parse_feed reads line by line and keeps the last value of each key. It gathers release notes
 * from a single value or from a block of the following lines, and joins them with newlines at the
 * end. The other functions are independent helpers: error_text turns a failure message into a user
 * text, installer_name and installer_url turn the feed's path into a file name and an address, and
 * without_user_info and allowed_address clean and check addresses.
 */
#include "updater/feed.hpp"

#include <charconv>
#include <vector>

#include "controller/library/mod_items.hpp"
#include "core/net/download.hpp"
#include "core/net/url.hpp"
#include "core/util/ascii.hpp"
#include "core/util/unicode.hpp"
#include "core/util/unicode_case.hpp"
#include "core/util/utf8.hpp"
#include "i18n/i18n.hpp"

namespace zelv::updater {
namespace {

// Strips every leading and trailing c, not just one pair, so "''x''" becomes "x".
std::string_view trim_all(std::string_view v, char c) {
  while (!v.empty() && v.front() == c) v.remove_prefix(1);
  while (!v.empty() && v.back() == c) v.remove_suffix(1);
  return v;
}

}  // namespace

Feed parse_feed(std::string_view text) {
  Feed feed;
  std::optional<std::vector<std::string>> notes;
  bool block = false;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    std::string_view line = text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
    at = end == std::string_view::npos ? text.size() : end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // Inside a block an empty line becomes an empty note line and two spaces of indent are
    // removed; the first other line ends the block and is then read as a key.
    if (block && (line.empty() || line.starts_with("  "))) {
      notes->emplace_back(line.empty() ? std::string_view() : line.substr(2));
      continue;
    }
    block = false;
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    const std::string_view key = line.substr(0, colon);
    std::string_view value = util::trim_space(line.substr(colon + 1));
    // Single quotes come off first, then double: "'a'" wrapped in double quotes keeps its single
    // quotes after the double ones are removed.
    value = trim_all(trim_all(value, '\''), '"');
    if (key == "version")
      feed.version = std::string(value);
    else if (key == "path")
      feed.path = std::string(value);
    else if (key == "sha512")
      feed.sha512 = std::string(value);
    else if (key == "releaseNotes" && !value.empty()) {
      // emplace resets the notes, so a later releaseNotes key discards the earlier notes.
      notes.emplace();
      // A value starting with "|" opens a block, and anything after the bar is ignored.
      if (value.starts_with('|'))
        block = true;
      else
        notes->emplace_back(value);
    }
  }
  if (notes) {
    std::string joined;
    for (std::size_t i = 0; i < notes->size(); ++i) {
      if (i) joined += '\n';
      joined += (*notes)[i];
    }
    const std::string_view trimmed = util::trim_space(joined);
    // Leading and trailing blank lines are trimmed; notes made only of blank lines leave
    // feed.notes empty.
    if (!trimmed.empty()) feed.notes = std::string(trimmed);
  }
  return feed;
}

std::string error_text(std::string_view text) {
  // Connection failures are tested before 404, so a message that contains both gets the connection
  // text.
  if (text.find("Нет связи") != std::string_view::npos || util::to_lower(text).find("connect") != std::string::npos)
    return i18n::tr("Сервер обновлений недоступен");
  if (text.find("404") != std::string_view::npos) return i18n::tr("На сервере нет файлов обновления (latest.yml)");
  // Any other message shows only its first line, without a trailing CR, passed through utf8_prefix
  // with a limit of 200.
  std::string_view first = text.substr(0, text.find('\n'));
  if (!first.empty() && first.back() == '\r') first.remove_suffix(1);
  return std::string(util::utf8_prefix(first, 200));
}

std::string installer_name(std::string_view feed_path) {
  // Cleaned as any name from outside: one plain file name, no NUL or other control character.
  const std::string name = net::safe_file_name(feed_path);
  // The last path component is used only to tell a file really named "download" apart from the
  // cleaner's fallback.
  const std::size_t cut = feed_path.find_last_of("/\\");
  const std::string_view last = cut == std::string_view::npos ? feed_path : feed_path.substr(cut + 1);
  // The cleaner's stand-in for a name with nothing usable in it.
  if (name == "download" && last != "download") return "Zelvora-Setup.exe";
  return name;
}

std::string installer_url(std::string_view base, std::string_view feed_path) {
  std::string encoded = controller::encode_uri_component(feed_path);
  std::string out(base);
  for (std::size_t i = 0; i < encoded.size();) {
    // Encoded slashes are turned back into "/" so the path keeps its components: "dir%2Fa.exe"
    // becomes "dir/a.exe". The base is prepended as given, with no separator added.
    if (encoded.compare(i, 3, "%2F") == 0) {
      out += '/';
      i += 3;
    } else {
      out += encoded[i++];
    }
  }
  return out;
}

std::string without_user_info(std::string_view url) {
  const std::size_t scheme = url.find("://");
  if (scheme == std::string_view::npos) return std::string(url);
  const std::size_t start = scheme + 3;
  const std::size_t end = std::min(url.find_first_of("/?#", start), url.size());
  const std::size_t at = url.substr(0, end).rfind('@');
  if (at == std::string_view::npos || at < start) return std::string(url);
  return std::string(url.substr(0, start)) + std::string(url.substr(at + 1));
}

bool allowed_address(std::string_view url) {
  auto u = net::parse_url(url);
  if (!u) return false;
  // Any https host is allowed; plain http only to these loopback host names exactly as parse_url
  // returns them.
  if (u->scheme == "https") return true;
  return u->scheme == "http" && (u->host == "127.0.0.1" || u->host == "localhost" || u->host == "[::1]");
}

}  // namespace zelv::updater
