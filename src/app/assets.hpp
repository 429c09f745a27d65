#pragma once
// The page's files as compiled into the program (generated at build time from ui/): looked up by
// their path from the page folder's root, "/index.html", and inflated on demand.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zelv::app {

struct AssetEntry {
  std::string_view path;  // "/index.html"
  std::uint32_t offset;   // into asset_blob()
  std::uint32_t stored;   // bytes stored (deflated or not)
  std::uint32_t size;     // bytes of the file
  bool deflated;          // stored as a zlib stream
};

// The table, sorted by path (generated).
std::span<const AssetEntry> asset_entries();
const char* asset_blob();

struct Asset {
  std::string bytes;
  std::string_view mime;
};

// The file at `path` ("/index.html"; a query or fragment is not part of it), inflated; none when
// the table holds no such file or its stored bytes are damaged.
std::optional<Asset> find_asset(std::string_view path);

// The Content-Type the page's files are served with, from the extension (compared without case).
std::string_view asset_mime(std::string_view path);

// One picture of an icon file (.ico): its width in pixels and its PNG bytes.
struct IconImage {
  int size;
  std::string_view png;
};
// The PNG pictures of an icon file in the order it lists them; entries stored in another format or
// reaching past the end of the file are left out, and a file that is not an icon gives none.
std::vector<IconImage> icon_images(std::string_view ico);

}  // namespace zelv::app
