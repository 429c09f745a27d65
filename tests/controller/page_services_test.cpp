// The dispatcher's short methods that reach the window shell or the system handler: links, the
// library's folders, the clipboard, the message box, and the catalog update of a mod.
#include <gtest/gtest.h>

#include "controller/runtime/controller_state.hpp"
#include "controller/catalog/external_links.hpp"
#include "controller/catalog/update_mod.hpp"
#include "support/fake_shell.hpp"
#include "support/game_fixture.hpp"
#include "support/http_server.hpp"
#include "support/scoped_env.hpp"
#include "support/library_store.hpp"
#include "support/temp_dir.hpp"

namespace zelv::controller {
namespace {
namespace fs = std::filesystem;

json::Value args(std::initializer_list<json::Value> values) {
  json::Value out = json::Value::array();
  for (const auto& v : values) out.push_back(v);
  return out;
}

library::ModRec with_source(library::ModRec mod, std::string type, std::optional<std::string> key) {
  mod.source = library::Source{};
  mod.source->type = std::move(type);
  mod.source->key = std::move(key);
  return mod;
}

// A library with a mod from a file, one from the catalog with its variant key, one from the catalog
// without a key, and a mod whose folder is a plain file.
library::State services_state() {
  auto state = library::default_state();
  for (auto mod : {with_source(test::store_mod("m_file", "From file"), "file", std::nullopt),
                   with_source(test::store_mod("m_cat", "From catalog"), "catalog", "skin-blue"),
                   with_source(test::store_mod("m_nokey", "No key"), "catalog", std::nullopt),
                   test::store_mod("m_plain", "Plain file")}) {
    const std::string id = mod.id;
    state.order.push_back(id);
    state.mods.insert_or_assign(id, std::move(mod));
  }
  return state;
}

class PageServices : public ::testing::Test {
 protected:
  void SetUp() override {
    f.start(services_state(), true, shell);
    // The library folder of m_plain is a file in this test, not a folder.
    fs::remove_all(library() / "m_plain");
    test::write_file(library() / "m_plain", "a file");
  }
  fs::path library() const { return f.data() / "library"; }
  std::vector<std::string> urls() {
    f.ctl->flush_host();
    return f.host->urls();
  }

  test::GameFixture f;
  std::shared_ptr<test::FakeShell> shell = std::make_shared<test::FakeShell>();
};

TEST_F(PageServices, LibraryFolderOpensOnlyTheLibraryOrAModsOwnFolder) {
  EXPECT_EQ(f.call("openLibraryFolder"), json::Value());
  EXPECT_EQ(f.call("openLibraryFolder", args({"m_cat"})), json::Value());
  EXPECT_EQ(shell->opened, (std::vector<fs::path>{fs::canonical(library()), fs::canonical(library() / "m_cat")}));
  shell->opened.clear();

  // A folder inside the library that no mod owns, a link out of it, and a mod record whose library
  // entry is a link out of the library.
  fs::create_directories(library() / "stray");
  fs::create_directories(f.data() / "outside");
  fs::create_symlink(f.data() / "outside", library() / "m_link");
  fs::remove_all(library() / "m_file");
  fs::create_symlink(f.data() / "outside", library() / "m_file");
  for (const json::Value& id :
       {json::Value("m_unknown"), json::Value(".."), json::Value("../library/m_cat"), json::Value(library().string()),
        json::Value("/tmp"), json::Value("m_plain"), json::Value("stray"), json::Value("m_link"), json::Value("m_file"),
        json::Value("state.json"), json::Value(42)}) {
    EXPECT_EQ(f.call("openLibraryFolder", args({id})), json::Value()) << id;
  }
  EXPECT_TRUE(shell->opened.empty());
}

TEST_F(PageServices, ExternalLinksOpenOnlyTheAllowedPlaces) {
  const std::string repo(kCatalogRepositoryUrl), site(kCatalogSiteUrl), support(kSupportChatUrl);
  const std::vector<std::string> allowed = {
      support,
      repo,
      repo + "/issues?q=1",
      repo + "?tab=readme",
      repo + "#readme",
      site + "/?category=huds",
      site,
      "https://store.steampowered.com/app/570/",
      "https://steamcommunity.com/app/570",
      "https://www.dota2.com/patches",
      "https://dota2.com/",
      "https://cdn.akamai.steamstatic.com/apps/dota2/images/x.png",
  };
  const std::vector<std::string> refused = {
      support + "/",
      support + "?start=1",
      "http://store.steampowered.com/app/570/",
      "https://store.steampowered.com",                // the host must be followed by "/"
      "https://store.steampowered.com.example.net/x",  // another host that begins like it
      "https://dota2.com@example.net/",
      "https://STORE.steampowered.com/app/570/",
      "https://example.net/" + repo,
      repo + "-fork",  // look-alike repositories whose names begin like the real one
      repo + "2/issues",
      repo + ".git.example.net/",
      site + "-mirror/",
      site + "s.example.net",
      " " + repo,
      "steam://rungameid/570",
      "file:///etc/passwd",
      "",
  };
  for (const auto& url : allowed) EXPECT_TRUE(is_external_allowed(url)) << url;
  for (const auto& url : refused) EXPECT_FALSE(is_external_allowed(url)) << url;

  // Through the dispatcher: null either way, only the allowed link opened.
  EXPECT_EQ(f.call("openExternal", args({"http://store.steampowered.com/app/570/"})), json::Value());
  EXPECT_EQ(f.call("openExternal", args({"https://example.net/"})), json::Value());
  EXPECT_EQ(f.call("openExternal", args({"https://store.steampowered.com/app/570/"})), json::Value());
  EXPECT_EQ(f.call("openSupport"), json::Value());
  EXPECT_EQ(urls(), (std::vector<std::string>{"https://store.steampowered.com/app/570/", support}));
}

TEST_F(PageServices, CopyTextKeepsTheFirst2000Characters) {
  // 2,500 characters: an emoji (two UTF-16 units, four bytes) first, Cyrillic and ASCII after.
  std::string text = "😀";
  for (int i = 1; i < 2500; ++i) text += (i % 2) ? "ж" : "a";
  EXPECT_EQ(f.call("copyText", args({text})), true);
  ASSERT_EQ(shell->clipboard.size(), 1u);
  const std::string& copied = shell->clipboard[0];
  std::string expected = "😀";
  for (int i = 1; i < 2000; ++i) expected += (i % 2) ? "ж" : "a";
  EXPECT_EQ(copied, expected);

  // A short text goes whole; a missing one as "".
  EXPECT_EQ(f.call("copyText", args({"short"})), true);
  EXPECT_EQ(f.call("copyText"), true);
  EXPECT_EQ(shell->clipboard, (std::vector<std::string>{expected, "short", ""}));
}

TEST_F(PageServices, ConfirmAsksTheMessageBox) {
  shell->confirmed = true;
  EXPECT_EQ(f.call("confirm", args({"Удалить?", "Мод уйдёт в корзину", "Удалить"})), true);
  EXPECT_EQ(f.call("confirm", args({"Title", "Message", ""})), false);
  EXPECT_EQ(f.call("confirm", args({"Title", "Message"})), false);
  ASSERT_EQ(shell->message_boxes.size(), 3u);
  const auto& first = shell->message_boxes[0];
  EXPECT_EQ(first.title, "Удалить?");
  EXPECT_EQ(first.message, "Мод уйдёт в корзину");
  EXPECT_EQ(first.confirm_label, "Удалить");
  EXPECT_EQ(first.cancel_label, "Отмена");
  // A missing or empty label is the default one.
  EXPECT_EQ(shell->message_boxes[1].confirm_label, "Да");
  EXPECT_EQ(shell->message_boxes[2].confirm_label, "Да");
}

TEST_F(PageServices, UpdateModQualifiesOnlyCatalogModsWithAKey) {
  EXPECT_EQ(catalog_update_key(*f.ctl, "m_cat"), "skin-blue");
  for (const char* id : {"m_file", "m_nokey", "m_plain", "m_unknown", ""}) {
    EXPECT_FALSE(catalog_update_key(*f.ctl, id)) << id;
    EXPECT_EQ(f.call("updateMod", args({id})), (json::Value{{"ok", false}})) << id;
  }
  EXPECT_TRUE(f.toasts().empty());
  // A catalog mod goes to the installer, which finds no catalog here.
  test::ScopedEnv mirror("ZELV_CATALOG_BASE", "http://127.0.0.1:" + std::to_string(test::closed_port()));
  EXPECT_EQ(f.call("updateMod", args({"m_cat"})), (json::Value{{"ok", false}}));
  ASSERT_EQ(f.toasts().size(), 1u);
}

}  // namespace
}  // namespace zelv::controller
