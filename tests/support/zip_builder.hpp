#pragma once
// Builds zip archives for tests with the zip library as writer, then patches bytes where a test
// needs what no honest writer produces: Unicode Path fields, zip64 records, lying sizes, damage.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelv::test {

struct ZipMember {
  enum class Method { Stored, Deflated };

  std::string name;  // the name bytes as stored
  std::string data;
  Method method = Method::Stored;
  // An Info-ZIP Unicode Path field (0x7075) carrying this UTF-8 name; its CRC-32 is that of the
  // stored name unless `unicode_path_crc` says otherwise.
  std::optional<std::string> unicode_path;
  std::optional<std::uint32_t> unicode_path_crc;
  // zip64 extra fields in the local and central headers, the sizes given only there.
  bool zip64 = false;
  // Encrypted with the traditional PKWARE method.
  std::optional<std::string> password;
  // Clears the UTF-8 flag the writer sets for a UTF-8 name.
  bool no_utf8_flag = false;
};

ZipMember zip_member(std::string name, std::string data, ZipMember::Method method = ZipMember::Method::Stored);

class ZipBuilder {
 public:
  ZipBuilder& add(std::string name, std::string data, ZipMember::Method method = ZipMember::Method::Stored);
  ZipBuilder& add(ZipMember member);
  // Ends the archive with the zip64 end record and locator (the classic record then defers to them).
  ZipBuilder& zip64_end(bool on = true);
  // Writes the archive; throws on failure.
  void write(const std::filesystem::path& path) const;

 private:
  std::vector<ZipMember> members_;
  bool zip64_end_ = false;
};

// Where things are in an archive, for patching.
struct ZipLayout {
  struct Member {
    std::string name;
    std::uint64_t central_offset = 0;  // of the central directory record
    std::uint64_t local_offset = 0;    // of the local header
  };
  std::vector<Member> members;
  std::uint64_t central_directory_offset = 0;
  std::uint64_t end_record_offset = 0;
};
ZipLayout read_layout(const std::filesystem::path& path);

// Overwrites bytes at `offset`.
void patch_file(const std::filesystem::path& path, std::uint64_t offset, std::string_view bytes);
// Makes the archive claim `size` as the member's uncompressed size (local and central headers).
void set_declared_size(const std::filesystem::path& path, std::size_t member, std::uint32_t size);
// Cuts the file to `size` bytes.
void truncate_file(const std::filesystem::path& path, std::uint64_t size);

}  // namespace zelv::test
