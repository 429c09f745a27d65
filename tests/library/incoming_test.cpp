#include "core/library/incoming.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/fsutil/fsutil.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using namespace zelv;
using Strings = std::vector<std::string>;

struct Incoming : ::testing::Test {
  test::TempDir tmp;
  fs::path library = tmp / "library";

  // A folder on its way in, marked first as an import makes it.
  void arrive(const std::string& id) {
    ASSERT_TRUE(library::mark_incoming(library, id));
    test::write_file(library / id / "u0_dir.vpk", "vpk");
  }
  void TearDown() override { fsutil::test_hooks::set_fault_hook({}); }
};

// A folder given up goes with its mark; the marks of the others stay, and the marks folder goes
// with the last of them.
TEST_F(Incoming, AFolderRemovedTakesItsMarkAlong) {
  arrive("m_one");
  arrive("m_two");
  EXPECT_TRUE(library::remove_unrecorded(library, "m_one"));
  EXPECT_EQ(test::entries_below(library), (Strings{".incoming", ".incoming/m_two", "m_two", "m_two/u0_dir.vpk"}));
  EXPECT_TRUE(library::remove_unrecorded(library, "m_two"));
  EXPECT_TRUE(test::entries_below(library).empty());
}

// A folder that cannot be removed now keeps its mark, so the next start still removes it.
TEST_F(Incoming, AFolderThatStaysKeepsItsMark) {
  arrive("m_held");
  fsutil::test_hooks::set_fault_hook([](fsutil::test_hooks::Op op, const fs::path&) {
    return op == fsutil::test_hooks::Op::Remove ? std::make_error_code(std::errc::io_error) : std::error_code{};
  });
  EXPECT_FALSE(library::remove_unrecorded(library, "m_held"));
  fsutil::test_hooks::set_fault_hook({});
  EXPECT_EQ(test::entries_below(library), (Strings{".incoming", ".incoming/m_held", "m_held", "m_held/u0_dir.vpk"}));
}

}  // namespace
