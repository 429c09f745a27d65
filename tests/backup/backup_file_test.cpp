/*
 * Tests the backup format: building a manifest from library state, its text form and reader, which
 * settings travel, which zip entry names count as library files, and writing the backup archive.
 * Manifests are checked both in memory and as the zelvora-backup.json entry of a zip that
 * importer::open_zip lists, the way a restore reads them. Writing is checked for cancelling,
 * progress reports and the finished archive's entry order, always beside an older file at the same
 * path.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/backup/export.hpp"
#include "core/backup/manifest.hpp"
#include "core/importer/zip.hpp"
#include "core/library/settings_record.hpp"
#include "i18n/i18n.hpp"
#include "support/library_store.hpp"
#include "support/temp_dir.hpp"
#include "support/zip_builder.hpp"

namespace {

namespace fs = std::filesystem;
using namespace zelv;
using test::TempDir;

// The one error text every rejected manifest inside a zip must give, whatever the reason.
const std::string kDamaged = "Резервная копия повреждена или сделана новой версией программы";

TEST(BackupManifest, TextRoundTripsAndKeepsItsShape) {
  library::State state = library::default_state();
  for (const char* id : {"m_b", "m_a", "m_lost"}) {
    state.mods.insert_or_assign(id, test::store_mod(id, std::string("Mod ") + id));
  }
  state.order = {"m_a", "m_gone", "m_b"};  // m_lost is in no order; m_gone has no record
  state.console = library::ConsoleState{json::Value{{"fps_max", 240}}, "bind x y"};
  const backup::Manifest m = backup::manifest_of(state, "2.2.2", 1234);

  std::vector<std::string> ids;
  for (const auto& mod : m.mods) ids.push_back(mod.id);
  // Manifest mods come out sorted by id and come from the records, so m_lost is listed and m_gone
  // is not, while the order is copied as it stands.
  EXPECT_EQ(ids, (std::vector<std::string>{"m_a", "m_b", "m_lost"}));
  EXPECT_EQ(m.order, state.order);

  const std::string text = backup::manifest_text(m);
  EXPECT_TRUE(text.starts_with("{\n \"format\": 1,\n \"app\": \"Zelvora\",\n \"version\": \"2.2.2\""));
  EXPECT_TRUE(text.ends_with("\n}"));
  // A missing random value is written as null and reads back as an empty optional.
  EXPECT_NE(text.find("\"random\": null"), std::string::npos);
  auto back = backup::parse_manifest(text);
  ASSERT_TRUE(back.has_value()) << back.error();
  EXPECT_EQ(back->mods, m.mods);
  EXPECT_EQ(back->profiles, m.profiles);
  EXPECT_EQ(back->settings, m.settings);
  EXPECT_EQ(back->console, m.console);
  EXPECT_FALSE(back->random.has_value());
}

TEST(BackupManifest, PortableSettingsLeaveThisComputersKeysOut) {
  library::Settings s = library::default_settings();
  s.gameDir = "/games/dota";
  s.updateUrl = "https://example.test/";
  s.autostart = true;
  auto keys = [](const json::Value& o) {
    std::vector<std::string> k;
    for (const auto& [key, v] : o.items()) k.push_back(key);
    return k;
  };
  // Keys that belong to this computer (gameDir, updateUrl, autostart) are absent from both
  // expected lists.
  EXPECT_EQ(keys(backup::portable_settings(library::settings_to_value(s))),
            (std::vector<std::string>{"autoUpdate", "modFolder", "mount", "gameLang", "autoRepair", "notifications",
                                      "theme", "ui", "wallpaper", "liquid", "closeToTray", "newsNotify", "uiLang"}));
  // Keys the settings record does not know travel along, and the expected list shows that they
  // move onboarded to the front and autoUpdate to the end.
  s.other_keys = json::Value{{"look21", true}, {"onboarded", true}};
  EXPECT_EQ(keys(backup::portable_settings(library::settings_to_value(s))),
            (std::vector<std::string>{"onboarded", "modFolder", "mount", "gameLang", "autoRepair", "notifications",
                                      "theme", "ui", "wallpaper", "liquid", "closeToTray", "newsNotify", "uiLang",
                                      "look21", "autoUpdate"}));
}

TEST(BackupManifest, ReaderAcceptsOnlyFormatOne) {
  struct Case {
    std::string text;
    bool ok;
  };
  // The array form is read by position, so a short array passes, while the last one fails on a
  // wrong-typed field. A byte-order mark, a repeated key, wrong element types, a fractional
  // createdAt and trailing text each reject the whole manifest.
  const std::vector<Case> cases{
      {R"({"format": 1})", true},
      {R"({"format": 1, "app": "anything", "future": [1, 2]})", true},
      {R"([1, "Zelvora", "2.0", 5, [], ["a"]])", true},
      {R"({})", false},
      {R"({"format": 2})", false},
      {R"({"format": "1"})", false},
      {"\xEF\xBB\xBF{\"format\": 1}", false},
      {R"({"format": 1, "format": 1})", false},
      {R"({"format": 1, "order": [1]})", false},
      {R"({"format": 1, "mods": [{"id": 5}]})", false},
      {R"({"format": 1, "createdAt": 1.5})", false},
      {R"({"format": 1} x)", false},
      {R"([1, "", "", 0, [], [], [], "", {}, null, null, 7])", false},
  };
  for (const auto& c : cases) {
    TempDir dir;
    test::ZipBuilder().add("library/m_x/a.txt", "x").add("zelvora-backup.json", c.text).write(dir / "b.zelvbak");
    auto listing = importer::open_zip(dir / "b.zelvbak");
    ASSERT_TRUE(listing.has_value());
    auto m = backup::read_manifest(*listing);
    EXPECT_EQ(m.has_value(), c.ok) << c.text;
    if (!c.ok && !m) {
      EXPECT_EQ(m.error().text, kDamaged) << c.text;
    }
  }
  // Without an entry named exactly zelvora-backup.json, the archive gets a different error from a
  // damaged manifest.
  TempDir dir;
  test::ZipBuilder().add("zelvora-backup.json.bak", "{\"format\": 1}").write(dir / "n.zip");
  auto listing = importer::open_zip(dir / "n.zip");
  ASSERT_TRUE(listing.has_value());
  auto m = backup::read_manifest(*listing);
  ASSERT_FALSE(m.has_value());
  EXPECT_EQ(m.error().text, "Это не резервная копия Zelvora");
}

TEST(BackupManifest, LibraryEntriesAreOnlyPlainNamesUnderAValidId) {
  struct Case {
    std::string path;
    std::optional<std::string> id;
  };
  // Only library/<id>/<path> is accepted. The id is case-sensitive under a lowercase library, has
  // no dot and at most 64 characters. The path has no empty, dot or dot-dot segment, no trailing
  // slash, colon or control byte.
  const std::vector<Case> cases{
      {"library/m_1/a.vpk", "m_1"},        {"library/m_1/maps/x.bsp", "m_1"},
      {"library/m_1", std::nullopt},       {"Library/m_1/a", std::nullopt},
      {"library/m.1/a", std::nullopt},     {"library/" + std::string(65, 'a') + "/a", std::nullopt},
      {"library//a", std::nullopt},        {"library/m_1/../a", std::nullopt},
      {"library/m_1/./a", std::nullopt},   {"library/m_1//a", std::nullopt},
      {"library/m_1/a/", std::nullopt},    {"library/m_1/c:a", std::nullopt},
      {"library/m_1/a\x01", std::nullopt},
  };
  for (const auto& c : cases) {
    auto e = backup::library_entry(c.path);
    EXPECT_EQ(e ? std::optional<std::string>(e->mod_id) : std::nullopt, c.id) << c.path;
  }
}

TEST(BackupWrite, StoredPackagesCancelAndAnExistingBackupKeptUntilTheNewOneIsWhole) {
  // Names ending in .vpk, in any case, are stored uncompressed; anything else, even a.vpk.txt, is
  // not.
  for (auto [name, stored] : std::vector<std::pair<std::string, bool>>{
           {"a.vpk", true}, {"A.VPK", true}, {"a.vpk.txt", false}, {"x.bsp", false}, {"paths.json", false}})
    EXPECT_EQ(backup::entry_method(name) == importer::ZipMethod::Stored, stored) << name;

  TempDir dir;
  test::write_file(dir / "library/m_1/u0_dir.vpk", std::string(3 << 20, 'v'));
  library::State state = library::default_state();
  state.mods.insert_or_assign("m_1", test::store_mod("m_1", "One"));
  state.order = {"m_1"};
  const backup::Manifest m = backup::manifest_of(state, "1", 1);
  auto plan = backup::plan_export(dir / "library", m);
  ASSERT_TRUE(plan.has_value());
  const fs::path target = dir / "out.zelvbak";
  test::write_file(target, "the older backup");

  backup::ExportOptions cancelling;
  int asked = 0;
  // The hook counts its calls and asks for a cancel from the third one on.
  cancelling.cancelled = [&] { return ++asked > 2; };
  // English is switched on so the cancel text compares as "Canceled", then set back to Russian for
  // the other tests.
  i18n::set_lang("en");
  auto r = backup::write_backup(target, m, *plan, cancelling);
  i18n::set_lang("ru");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), (fsutil::FsError{"Canceled", fsutil::FsErrorKind::Cancelled}));
  // A cancelled write leaves no .part file and keeps the older backup at the target byte for byte.
  EXPECT_FALSE(fs::exists(dir / "out.zelvbak.part"));
  EXPECT_EQ(test::read_file(target), "the older backup");

  std::vector<std::uint64_t> reports;
  backup::ExportOptions watching;
  watching.progress = [&](std::uint64_t done, std::uint64_t total) {
    EXPECT_EQ(total, 3u << 20);
    reports.push_back(done);
  };
  r = backup::write_backup(target, m, *plan, watching);
  ASSERT_TRUE(r.has_value());
  // The returned value is the finished archive's size on disk.
  EXPECT_EQ(*r, fs::file_size(target));
  EXPECT_EQ(reports.size(), 0u);  // 3 MiB never passes the 4 MiB step
  auto listing = importer::open_zip(target);
  ASSERT_TRUE(listing.has_value());
  // The manifest is written first, then the one package.
  ASSERT_EQ(listing->entries.size(), 2u);
  EXPECT_EQ(listing->entries[0].path, "zelvora-backup.json");
  EXPECT_EQ(listing->entries[1].path, "library/m_1/u0_dir.vpk");
  EXPECT_FALSE(fs::exists(dir / "out.zelvbak.part"));
}

}  // namespace
