#include "platform/autostart.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "support/scoped_env.hpp"

namespace zelv::platform {
namespace {

using test::ScopedEnv;

std::string exec_line(const std::string& text) {
  const auto at = text.find("\nExec=");
  if (at == std::string::npos) return {};
  return text.substr(at + 6, text.find('\n', at + 1) - at - 6);
}

TEST(AutostartEntry, ExecQuotesAnyExecutablePath) {
  struct Case {
    std::string exe;
    std::string exec;
  };
  const Case cases[] = {
      {"/opt/zelvora/zelvora", R"("/opt/zelvora/zelvora" --hidden)"},
      {"/home/me/My Games/zelvora", R"("/home/me/My Games/zelvora" --hidden)"},
      // Inside the quotes ", `, $ and \ take a backslash, and the string escape doubles every
      // backslash once more; % is doubled as it would start a field code.
      {R"(/a"b/z)", R"("/a\\"b/z" --hidden)"},
      {"/a$HOME/`x`/z", R"("/a\\$HOME/\\`x\\`/z" --hidden)"},
      {R"(/a\b/z)", R"("/a\\\\b/z" --hidden)"},
      {"/100%/z", R"("/100%%/z" --hidden)"},
      {"/a\nb/z", R"("/a\nb/z" --hidden)"},
  };
  for (const auto& c : cases) {
    const std::string text = autostart_entry_text(c.exe);
    EXPECT_EQ(exec_line(text), c.exec) << c.exe;
    EXPECT_TRUE(text.starts_with("[Desktop Entry]\nType=Application\n")) << c.exe;
    // One entry per line: nothing in the path can add a key.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 6) << c.exe;
  }
}

TEST(AutostartEntry, AppImageNamesTheImageNotItsMount) {
  const std::filesystem::path mounted = "/tmp/.mount_zelvXYZ/usr/bin/zelvora";
  {
    ScopedEnv image("APPIMAGE", "/home/me/Apps/Zelvora.AppImage");
    EXPECT_EQ(autostart_target(mounted), "/home/me/Apps/Zelvora.AppImage");
  }
  {
    ScopedEnv image("APPIMAGE", "Zelvora.AppImage");  // not a usable path
    EXPECT_EQ(autostart_target(mounted), mounted);
  }
  {
    ScopedEnv image("APPIMAGE", std::nullopt);
    EXPECT_EQ(autostart_target(mounted), mounted);
  }
}

TEST(AutostartEntry, LivesInTheUsersAutostartFolder) {
  ScopedEnv config("XDG_CONFIG_HOME", "/home/me/.conf");
  EXPECT_EQ(autostart_entry_path(), "/home/me/.conf/autostart/zelvora.desktop");
  ScopedEnv relative("XDG_CONFIG_HOME", "rel");
  ScopedEnv home("HOME", "/home/me");
  EXPECT_EQ(autostart_entry_path(), "/home/me/.config/autostart/zelvora.desktop");
}

}  // namespace
}  // namespace zelv::platform
