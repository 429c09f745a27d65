#pragma once
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace zelv::test {

// A fresh folder under the system's temporary folder, removed with everything in it at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view rel) const {
    return path_ / std::filesystem::path(std::string(rel));
  }

 private:
  std::filesystem::path path_;
};

// Writes `bytes` to `path`, creating missing parent folders.
void write_file(const std::filesystem::path& path, std::string_view bytes);
// The whole content of a file ("" when it cannot be read).
std::string read_file(const std::filesystem::path& path);
// The names of a folder's entries, sorted (none when it cannot be listed).
std::vector<std::string> names_in(const std::filesystem::path& dir);
// Every entry below `root`, folders included, as its path from there ("a/b"), sorted.
std::vector<std::string> entries_below(const std::filesystem::path& root);

}  // namespace zelv::test
