// The real program's screenshot tour: started with a folder, it walks every page by itself, names
// each in `current.txt`, writes a picture of each, writes `done.txt` and ends with exit code 0.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <sstream>

#include "support/child_process.hpp"
#include "support/e2e_app.hpp"
#include "support/temp_dir.hpp"

namespace zelv::test {
namespace {

std::string read_file(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::uint32_t be32(std::string_view s, std::size_t at) {
  return (std::uint32_t(std::uint8_t(s[at])) << 24) | (std::uint32_t(std::uint8_t(s[at + 1])) << 16) |
         (std::uint32_t(std::uint8_t(s[at + 2])) << 8) | std::uint32_t(std::uint8_t(s[at + 3]));
}

struct Picture {
  std::string error;  // empty for a whole PNG image
  std::uint32_t width = 0, height = 0;
  std::size_t distinct_bytes = 0;  // of the inflated pixel rows: a blank picture has very few
};

// Reads the chunks of a PNG file with their checksums and inflates its pixel data.
Picture read_png(const std::string& bytes) {
  Picture p;
  if (bytes.size() < 8 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) return {"no PNG signature"};
  std::string idat;
  bool ended = false;
  for (std::size_t at = 8; at < bytes.size() && !ended;) {
    if (bytes.size() - at < 12) return {"a cut chunk"};
    const std::uint32_t len = be32(bytes, at);
    if (bytes.size() - at - 12 < len) return {"a cut chunk"};
    const std::string_view type(bytes.data() + at + 4, 4);
    const auto crc = static_cast<std::uint32_t>(
        ::crc32(0, reinterpret_cast<const Bytef*>(bytes.data() + at + 4), static_cast<uInt>(len + 4)));
    if (crc != be32(bytes, at + 8 + len)) return {"a chunk checksum"};
    if (type == "IHDR") {
      p.width = be32(bytes, at + 8);
      p.height = be32(bytes, at + 12);
    } else if (type == "IDAT") {
      idat.append(bytes, at + 8, len);
    } else if (type == "IEND") {
      ended = true;
    }
    at += 12 + len;
  }
  if (!ended) return {"no end chunk"};
  std::string raw(std::size_t(p.width) * p.height * 4 + p.height, '\0');
  uLongf raw_len = raw.size();
  if (::uncompress(reinterpret_cast<Bytef*>(raw.data()), &raw_len, reinterpret_cast<const Bytef*>(idat.data()),
                   idat.size()) != Z_OK)
    return {"pixel data do not inflate"};
  std::array<bool, 256> seen{};
  for (uLongf i = 0; i < raw_len; ++i) seen[static_cast<unsigned char>(raw[i])] = true;
  p.distinct_bytes = static_cast<std::size_t>(std::count(seen.begin(), seen.end(), true));
  return p;
}

TEST(TourE2e, WalksEveryPageWritesItsFilesAndEnds) {
  if (auto why = e2e_unavailable(); !why.empty()) GTEST_SKIP() << why;
  TempDir dir;
  const auto shots = dir / "shots" / "run";
  auto env = e2e_program_env(dir / "data", dir / "home");
  env["ZELV_SCREENSHOT"] = shots.string();
  env["ZELV_PAGES"] = std::nullopt;
  std::filesystem::create_directories(dir / "home");
  ChildProcess program({ZELV_EXE}, env, (dir / "home" / "program.log").string());
  ASSERT_TRUE(program.started());
  // About 20 s of pauses on the pages; the rest is room for a loaded machine.
  const auto code = program.wait(180'000);
  ASSERT_EQ(code, 0) << read_file(dir / "home" / "program.log");
  EXPECT_EQ(read_file(shots / "current.txt"), "support");
  EXPECT_EQ(read_file(shots / "done.txt"), "1");
  for (const char* name :
       {"01-mods.png", "02-wardrobe.png", "03-profiles.png", "04-tools.png", "05-settings.png", "06-support.png"}) {
    SCOPED_TRACE(name);
    const Picture p = read_png(read_file(shots / name));
    EXPECT_EQ(p.error, "");
    // The window at its smallest or larger, on the virtual screen.
    EXPECT_GE(p.width, 800u);
    EXPECT_GE(p.height, 500u);
    EXPECT_LE(p.width, 1600u);
    EXPECT_LE(p.height, 1000u);
    EXPECT_GT(p.distinct_bytes, 64u);
  }
  // Nothing else was left in the folder (no half-written picture).
  std::size_t files = 0;
  for (const auto& e : std::filesystem::directory_iterator(shots)) files += e.is_regular_file() ? 1 : 0;
  EXPECT_EQ(files, 8u);
}

}  // namespace
}  // namespace zelv::test
