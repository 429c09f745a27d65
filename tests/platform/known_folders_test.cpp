// The per-user folders under a given environment: the shell's web view cache and the disk tool's
// measurement must name the same folder, so both read it through these functions.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "platform/known_folders.hpp"
#include "support/scoped_env.hpp"

namespace zelv::platform {
namespace {

using test::env_of;

TEST(KnownFolders, FollowTheXdgVariablesElseTheHomeFolder) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> env;
    const char* data;
    const char* webview_cache;
  };
  const Case cases[] = {
      {"home only", {{"HOME", "/home/u"}}, "/home/u/.local/share/Zelvora", "/home/u/.cache/Zelvora/webview"},
      {"xdg set",
       {{"HOME", "/home/u"}, {"XDG_DATA_HOME", "/x/data"}, {"XDG_CACHE_HOME", "/x/cache"}},
       "/x/data/Zelvora",
       "/x/cache/Zelvora/webview"},
      {"relative or empty xdg ignored",
       {{"HOME", "/h"}, {"XDG_DATA_HOME", "rel"}, {"XDG_CACHE_HOME", ""}},
       "/h/.local/share/Zelvora",
       "/h/.cache/Zelvora/webview"},
  };
  for (const auto& c : cases) {
    const auto env = env_of(c.env);
    EXPECT_EQ(default_data_dir(env).generic_string(), c.data) << c.name;
    EXPECT_EQ(webview_cache_dir(env).generic_string(), c.webview_cache) << c.name;
    EXPECT_EQ(webview_cache_dir(env).parent_path().parent_path(), cache_dir(env)) << c.name;
  }
}

}  // namespace
}  // namespace zelv::platform
