#pragma once
// The page's files as compiled into the program (generated at build time from ui/): looked up by
// their path from the page folder's root, "/index.html", and inflated on demand.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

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

}  // namespace zelv::app
