#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include "platform/mounts.hpp"
#include "platform/process.hpp"

namespace zelv::platform {
namespace {
namespace fs = std::filesystem;

TEST(Mounts, LocalDiskMountPointsInTableOrder) {
  const std::string table =
      "/dev/nvme0n1p2 / ext4 rw,relatime 0 0\n"
      "proc /proc proc rw,nosuid 0 0\n"
      "tmpfs /run tmpfs rw 0 0\n"
      "/dev/nvme0n1p1 /boot/efi vfat rw 0 0\n"
      "/dev/sdb1 /mnt/My\\040Games btrfs rw 0 0\n"
      "/dev/loop3 /snap/core/1 squashfs ro 0 0\n"
      "//server/share /mnt/share cifs rw 0 0\n"
      "/dev/sdc1 /media/u/WIN\\134D fuseblk rw 0 0\n"
      "/dev/nvme0n1p2 / ext4 rw,relatime 0 0\n"
      "overlay /var/lib/docker/overlay2/x/merged overlay rw 0 0\n"
      "broken line\n"
      "/dev/sdd1 relative ext4 rw 0 0";
  EXPECT_EQ(parse_mount_table(table), (std::vector<fs::path>{"/", "/boot/efi", "/mnt/My Games", "/media/u/WIN\\D"}));
  EXPECT_TRUE(parse_mount_table("").empty());
}

TEST(Processes, OwnProcessIsListed) {
  const auto names = running_process_names();
  EXPECT_NE(std::find(names.begin(), names.end(), "test_platform"), names.end());
}

TEST(Processes, SpawnReportsWhetherTheProgramStarted) {
  EXPECT_TRUE(spawn_detached("true", {"-x"}));
  EXPECT_FALSE(spawn_detached("zelv-no-such-program", {}));
  EXPECT_FALSE(spawn_detached("/nonexistent/zelv", {}));
}

// A process that ended counts as gone while its parent has not collected it yet: a killed program's
// temporary files are leftovers from its end on. Its start is known while it runs.
TEST(Processes, AnEndedProcessDoesNotRunBeforeItIsCollected) {
  EXPECT_TRUE(process_running(process_id()));
  ASSERT_TRUE(process_start_unix_ms(process_id()));
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) ::_exit(0);
  siginfo_t info{};
  // Waits for its end without collecting it.
  ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOWAIT), 0);
  EXPECT_FALSE(process_running(static_cast<std::uint32_t>(child)));
  ASSERT_EQ(::waitpid(child, nullptr, 0), child);
  EXPECT_FALSE(process_running(static_cast<std::uint32_t>(child)));
  EXPECT_FALSE(process_start_unix_ms(static_cast<std::uint32_t>(child)));
  EXPECT_FALSE(process_running(0));
}

}  // namespace
}  // namespace zelv::platform
