#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "platform/files.hpp"
#include "support/generated_mods.hpp"
#include "support/temp_dir.hpp"

namespace zelv::platform {
namespace {
namespace fs = std::filesystem;

dev_t device_of(const fs::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 ? st.st_dev : 0;
}

// copy_file_range refuses to cross file systems; the copy must still be whole and right.
TEST(KernelCopy, AcrossFileSystems) {
  test::TempDir dir;
  const fs::path shm = "/dev/shm";
  if (!fs::is_directory(shm) || device_of(shm) == device_of(dir.path()))
    GTEST_SKIP() << "no second file system at hand";
  std::string bytes(3 * (1 << 20) + 17, '\0');
  test::fill_pseudo_random(bytes, 7);
  const fs::path source = shm / ("zelv-copy-" + dir.path().filename().string());
  test::write_file(source, bytes);

  const fs::path whole = dir / "whole.vpk";
  EXPECT_FALSE(copy_file(source, whole, /*keep_mtime=*/true));
  EXPECT_EQ(test::read_file(whole), bytes);
  EXPECT_EQ(fs::last_write_time(whole), fs::last_write_time(source));

  // A range appended after what the file holds already, as the merge writes its archives.
  ReadFile in;
  ASSERT_FALSE(in.open(source));
  WriteFile out;
  ASSERT_FALSE(out.create(dir / "range.vpk"));
  ASSERT_FALSE(out.write("head"));
  ASSERT_FALSE(out.copy_from(in, 1000, 2 * (1 << 20)));
  ASSERT_FALSE(out.close());
  EXPECT_EQ(test::read_file(dir / "range.vpk"), "head" + bytes.substr(1000, 2 * (1 << 20)));
  fs::remove(source);
}

}  // namespace
}  // namespace zelv::platform
