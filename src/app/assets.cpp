/*
 * Serves the page's files from an embedded table and blob, and reads icon files. find_asset looks
 * the path up in the sorted entry list, copies stored bytes or inflates deflated ones with zlib,
 * and tags the result through asset_mime. icon_images pulls the PNG-encoded pictures out of an ICO
 * file.
 */
#include "app/assets.hpp"

#include <zlib.h>

#include <algorithm>

#include "core/util/ascii.hpp"

namespace zelv::app {

std::string_view asset_mime(std::string_view path) {
  const auto slash = path.rfind('/');
  const auto dot = path.rfind('.');
  // The dot counts only after the last slash: "dir.v2/file" gets octet-stream, and "a/B.PNG" gets
  // "image/png" through lowercasing.
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
    return "application/octet-stream";
  const std::string ext = util::lower_ascii(path.substr(dot + 1));
  struct Row {
    std::string_view ext, mime;
  };
  static constexpr Row kTypes[] = {
      {"html", "text/html; charset=utf-8"},
      {"js", "text/javascript; charset=utf-8"},
      {"mjs", "text/javascript; charset=utf-8"},
      {"css", "text/css; charset=utf-8"},
      {"json", "application/json"},
      {"svg", "image/svg+xml"},
      {"png", "image/png"},
      {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},
      {"gif", "image/gif"},
      {"webp", "image/webp"},
      {"ico", "image/x-icon"},
      {"woff2", "font/woff2"},
      {"woff", "font/woff"},
      {"ttf", "font/ttf"},
      {"webm", "video/webm"},
      {"mp4", "video/mp4"},
      {"txt", "text/plain; charset=utf-8"},
  };
  for (const auto& row : kTypes)
    if (row.ext == ext) return row.mime;
  return "application/octet-stream";
}

std::optional<Asset> find_asset(std::string_view path) {
  // Query and fragment are cut off, so "index.html?v=3" looks up "index.html".
  path = path.substr(0, path.find_first_of("?#"));
  const auto entries = asset_entries();
  // lower_bound needs asset_entries() sorted by path in ascending order.
  const auto it = std::lower_bound(entries.begin(), entries.end(), path,
                                   [](const AssetEntry& e, std::string_view p) { return e.path < p; });
  if (it == entries.end() || it->path != path || path.empty()) return std::nullopt;
  const char* stored = asset_blob() + it->offset;
  Asset asset{{}, asset_mime(path)};
  if (!it->deflated) {
    asset.bytes.assign(stored, it->stored);
    return asset;
  }
  asset.bytes.resize(it->size);
  uLongf len = it->size;
  // A zlib error or an inflated length other than the recorded size both reject the asset.
  if (uncompress(reinterpret_cast<Bytef*>(asset.bytes.data()), &len, reinterpret_cast<const Bytef*>(stored),
                 it->stored) != Z_OK ||
      len != it->size)
    return std::nullopt;
  return asset;
}

std::vector<IconImage> icon_images(std::string_view ico) {
  auto byte = [&](std::size_t at) { return static_cast<std::uint32_t>(static_cast<unsigned char>(ico[at])); };
  auto u16 = [&](std::size_t at) { return byte(at) | byte(at + 1) << 8; };
  auto u32 = [&](std::size_t at) { return u16(at) | u16(at + 2) << 16; };
  std::vector<IconImage> out;
  // A header of six bytes (0, type 1, count), then sixteen bytes per picture.
  if (ico.size() < 6 || u16(0) != 0 || u16(2) != 1) return out;
  const std::size_t count = u16(4);
  if (ico.size() < 6 + 16 * count) return out;
  constexpr std::string_view kPngSignature = "\x89PNG\r\n\x1a\n";
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t entry = 6 + 16 * i;
    // The values are held as 64-bit, so offset + length cannot wrap; a picture out of range or not
    // PNG-encoded is skipped, not fatal.
    const std::uint64_t length = u32(entry + 8), offset = u32(entry + 12);
    if (offset + length > ico.size()) continue;
    const std::string_view png = ico.substr(offset, length);
    if (!png.starts_with(kPngSignature)) continue;
    // A width byte of 0 stands for 256.
    const int width = static_cast<int>(byte(entry));
    out.push_back({width == 0 ? 256 : width, png});
  }
  return out;
}

}  // namespace zelv::app
