#pragma once
// Builds VPK packages byte by byte for tests and benchmarks, without the program's own VPK code:
// versions 1 and 2, data in the directory file, in numbered archives or as preload bytes.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelv::test {

inline constexpr std::uint16_t kVpkInDir = 0x7FFF;

std::string le32(std::uint32_t v);
std::string le16(std::uint16_t v);
// CRC-32 as zlib computes it.
std::uint32_t crc32_of(std::string_view data);

class VpkBuilder {
 public:
  struct Entry {
    std::string ext, dir, name;  // tree strings as stored (" " stands for an empty part)
    std::string data;            // whole content: the first `preload` bytes go into the tree
    std::uint16_t archive = kVpkInDir;
    std::uint16_t preload = 0;
    std::optional<std::uint32_t> crc;  // stored CRC; the content's CRC when unset
  };

  explicit VpkBuilder(std::uint32_t version = 1) : version_(version) {}

  // Adds a file by path, split at the last "/" and the last "." after it (empty parts as " ").
  VpkBuilder& add(std::string_view path, std::string data, std::uint16_t archive = kVpkInDir,
                  std::uint16_t preload = 0);
  VpkBuilder& add_raw(Entry e);

  // Groups entries by extension, then directory, in order of first appearance; files in the order
  // added. Data of each archive (and of the directory file) follows in that order.
  std::string tree_bytes() const;
  std::string dir_bytes() const;
  std::map<std::uint16_t, std::string> archive_bytes() const;

  // Writes "<folder>/<stem>_dir.vpk" and its "<stem>_NNN.vpk" archives; answers the directory
  // file's path.
  std::filesystem::path write(const std::filesystem::path& folder, std::string_view stem) const;

 private:
  struct Layout {
    std::string tree;
    std::string dir_data;
    std::map<std::uint16_t, std::string> archives;
  };
  Layout layout() const;

  std::uint32_t version_;
  std::vector<Entry> entries_;
};

// A version-1 (or 2) header: signature, version, tree size, and for version 2 four zero sizes.
std::string vpk_header(std::uint32_t version, std::uint32_t tree_size);

}  // namespace zelv::test
