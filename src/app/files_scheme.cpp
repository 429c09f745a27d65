/*
 * Answers the files scheme: the address is split and decoded, then routed either to a dropped
 * file, served only when its exact path is in the dropped set, or to a library image, whose path
 * is rebuilt from clean segments and must resolve inside the library folder. Every refusal returns
 * the same default 404 answer; a 200 carries the type taken from the requested name and the path
 * to send.
 */
#include "app/files_scheme.hpp"

#include <system_error>

#include "core/net/url.hpp"
#include "core/util/ascii.hpp"
#include "core/util/utf8.hpp"

namespace zelv::app {

namespace fs = std::filesystem;

namespace {

// The path and query of an address, still encoded.
void split_uri(std::string_view uri, std::string_view& path, std::string_view& query) {
  if (auto f = uri.find('#'); f != std::string_view::npos) uri = uri.substr(0, f);
  if (auto s = uri.find("://"); s != std::string_view::npos) {
    uri = uri.substr(s + 3);
    const auto slash = uri.find_first_of("/?");
    uri = slash == std::string_view::npos ? std::string_view() : uri.substr(slash);
  }
  const auto q = uri.find('?');
  path = uri.substr(0, q);
  query = q == std::string_view::npos ? std::string_view() : uri.substr(q + 1);
  if (path.empty()) path = "/";
}

bool is_image_name(const std::string& text) {
  const std::string lower = util::lower_ascii(text);
  for (std::string_view ext : {".webp", ".png", ".jpg", ".jpeg", ".gif"})
    if (lower.ends_with(ext)) return true;
  return false;
}

// The file when it is a regular file whose real location (links resolved) lies inside `root`'s.
std::optional<fs::path> inside(const fs::path& root, const fs::path& file) {
  std::error_code ec;
  const fs::path real_root = fs::canonical(root, ec);
  if (ec) return std::nullopt;
  const fs::path real = fs::canonical(file, ec);
  if (ec || !fs::is_regular_file(real, ec)) return std::nullopt;
  // Compared component by component, so a root "/lib" does not contain "/lib2/x.png" as a plain
  // string prefix would.
  auto r = real_root.begin();
  auto f = real.begin();
  for (; r != real_root.end(); ++r, ++f)
    if (f == real.end() || *f != *r) return std::nullopt;
  if (f == real.end()) return std::nullopt;  // the root itself
  return real;
}

}  // namespace

std::string_view files_mime(const fs::path& file) {
  const std::string name = file.filename().string();
  const auto dot = name.rfind('.');
  // A name whose only dot leads, as in ".png", is a hidden name with no extension.
  if (dot == std::string::npos || dot == 0) return "application/octet-stream";
  const std::string ext = util::lower_ascii(std::string_view(name).substr(dot + 1));
  struct Row {
    std::string_view ext, mime;
  };
  static constexpr Row kTypes[] = {
      {"png", "image/png"},       {"jpg", "image/jpeg"},       {"jpeg", "image/jpeg"},     {"gif", "image/gif"},
      {"bmp", "image/bmp"},       {"webp", "image/webp"},      {"mp4", "video/mp4"},       {"m4v", "video/mp4"},
      {"mov", "video/quicktime"}, {"mkv", "video/x-matroska"}, {"avi", "video/x-msvideo"}, {"webm", "video/webm"},
  };
  for (const auto& row : kTypes)
    if (row.ext == ext) return row.mime;
  return "application/octet-stream";
}

FilesAnswer route_files_request(std::string_view uri, const std::optional<fs::path>& library_dir,
                                const std::function<bool(const std::string&)>& was_dropped) {
  std::string_view raw_path, raw_query;
  split_uri(uri, raw_path, raw_query);
  // Decoded before the path is cut into segments, so an encoded "%2F" acts as a separator too.
  const std::string path = util::utf8_lossy(net::percent_decode(raw_path));
  FilesAnswer refused;
  std::optional<fs::path> file;
  fs::path named;  // the path as asked for, whose extension gives the type
  if (path == "/drop") {
    std::string wanted;
    for (const auto& [name, value] : net::parse_query(raw_query))
      if (name == "path") {
        wanted = value;
        break;
      }
    if (wanted.empty() || !was_dropped(wanted)) return refused;
    std::error_code ec;
    const fs::path real = fs::canonical(fs::path(wanted), ec);
    if (ec || !fs::is_regular_file(real, ec)) return refused;
    // The path is served as it was asked for, not in its resolved form; canonical only proves it
    // exists as a regular file.
    file = named = fs::path(wanted);
  } else if (path.starts_with("/library/")) {
    if (!library_dir) return refused;
    fs::path target = *library_dir;
    // 9 is the length of "/library/". Empty, "." and ".." segments are dropped, so
    // "/library/../x/./a.png" becomes the library folder's x/a.png.
    std::string_view rest = std::string_view(path).substr(9);
    while (!rest.empty()) {
      const auto slash = rest.find('/');
      const std::string_view seg = rest.substr(0, slash);
      if (!seg.empty() && seg != "." && seg != "..") target /= std::string(seg);
      if (slash == std::string_view::npos) break;
      rest.remove_prefix(slash + 1);
    }
    if (!is_image_name(target.string())) return refused;
    // Resolved through links too: a link inside a mod's folder cannot reach outside the library.
    file = inside(*library_dir, target);
    // The type comes from the asked name, so a link named "a.png" is served as image/png whatever
    // it points to.
    named = target;
    if (!file) return refused;
  } else {
    return refused;
  }
  return {200, std::string(files_mime(named)), *file};
}

}  // namespace zelv::app
