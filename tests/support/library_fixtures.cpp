/*
 * Builds sample mod records and a library state with every section filled, the same for the same
 * arguments, for tests that need realistic data. Mod n's fields vary with n modulo small numbers,
 * so a run of consecutive n covers catalog and file sources, one or two units, maps, priority and
 * updated mods. sample_state takes its mods, trash entries, aliases, deployed files and health
 * records all from mod_id and sample_mod, so their ids match each other.
 */
#include "support/library_fixtures.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "core/fsutil/fsutil.hpp"

namespace zelv::test {

std::string mod_id(int n) {
  // "m_", then a base36 time stepped by 977 per n, then six hex digits of n times 2654435761 cut
  // to 24 bits; for n = 0 the hex part is "000000".
  return fmt::format("m_{}{:06x}", fsutil::base36(1700000000000ULL + static_cast<unsigned>(n) * 977ULL),
                     static_cast<unsigned>(n * 2654435761u) & 0xFFFFFF);
}

library::ModRec sample_mod(int n) {
  library::ModRec m;
  m.id = mod_id(n);
  m.name = fmt::format("Мод «{}» — набор", n);
  // Mods whose n is divisible by 3 are "heroes" and the others "terrains"; odd n have a guessed
  // category, even n a catalog one.
  m.category = n % 3 ? "terrains" : "heroes";
  m.categorySource = n % 2 ? "guess" : "catalog";
  // Odd n get two units and even n one; each unit has two parts, u<k>_000 and u<k>_001.
  for (int u = 0; u < 1 + n % 2; ++u) {
    library::Unit unit;
    unit.dir = fmt::format("u{}_dir.vpk", u);
    for (int p = 0; p < 2; ++p) unit.parts.push_back(fmt::format("u{}_{:03}.vpk", u, p));
    unit.files = 120u + static_cast<unsigned>(u);
    m.units.push_back(std::move(unit));
  }
  m.hasMaps = n % 7 == 0;
  m.fileCount = 240 + static_cast<unsigned>(n);
  m.size = 52428800ULL + static_cast<unsigned>(n) * 4096ULL;
  m.heroes = {"antimage", "axe", "pudge"};
  m.priority = n % 11 == 0;
  m.fingerprint = fmt::format("{:064x}", static_cast<unsigned>(n) * 0x9E3779B9u);
  m.addedAt = 1700000000000LL + n * 1000LL;
  // Every fifth mod, n = 0 included, has an update time.
  if (n % 5 == 0) m.updatedAt = 1700000500000LL + n;
  library::Source src;
  // Even n come from the catalog with a key, revision, link and preview; odd n come from a file
  // named by n % 90 + 2, so n = 1 gives "pak03_dir.vpk".
  if (n % 2 == 0) {
    src.type = "catalog";
    src.key = fmt::format("heroes/set-{}.zip", n);
    src.cat = "heroes";
    src.rev = "3";
    src.name = fmt::format("Set {}", n);
    src.url = fmt::format("https://example.org/assets/files/heroes/set-{}.zip", n);
    m.catalogKey = src.key;
    m.preview = "preview.png";
  } else {
    src.type = "file";
    src.name = fmt::format("pak{:02}_dir.vpk", n % 90 + 2);
  }
  m.source = std::move(src);
  m.previewTried = n % 2 == 1;
  return m;
}

library::State sample_state(int mods, int profiles) {
  library::State s = library::default_state();
  for (int i = 0; i < mods; ++i) {
    auto m = sample_mod(i);
    s.order.push_back(m.id);
    s.mods.insert_or_assign(s.order.back(), std::move(m));
  }
  // Numbering starts at 2, so a `profiles` of 2 or less adds none.
  for (int p = 2; p < profiles; ++p) {
    library::Profile prof;
    prof.id = fmt::format("p_{}{:06x}", fsutil::base36(1700000000000ULL + static_cast<unsigned>(p)), p);
    prof.name = fmt::format("Профиль {}", p);
    s.profiles.push_back(std::move(prof));
  }
  // Each profile that is not builtin enables every second mod in library order, from mod 0 at even
  // positions and from mod 1 at odd ones.
  for (std::size_t p = 0; p < s.profiles.size(); ++p) {
    if (s.profiles[p].builtin) continue;
    for (int i = static_cast<int>(p) % 2; i < mods; i += 2)
      s.profiles[p].enabled.push_back(s.order[static_cast<std::size_t>(i)]);
  }
  // Needs default_state to give at least one profile.
  s.activeProfile = s.profiles.front().id;
  s.settings.gameDir = "/home/user/.local/share/Steam/steamapps/common/dota 2 beta/game";
  s.settings.uiLang = "en";
  s.settings.other_keys["look21"] = true;
  s.settings.other_keys["favorites"] = json::Value::array({"heroes/a", "terrains/b"});
  s.migrated = true;
  // Trash entries take the numbers just after the library's mods, so their ids are not in `order`.
  for (int t = 0; t < 3; ++t) {
    auto m = sample_mod(mods + t);
    std::string id = m.id;
    s.trash.insert_or_assign(std::move(id), library::TrashEntry{std::move(m), 1700000900000LL + t});
  }
  // Maps an id that is in neither the library nor the trash to mod 1, which exists only when there
  // are at least two mods.
  if (mods > 1) s.aliases[mod_id(mods + 10)] = mod_id(1);

  library::Deployed d;
  // At most 20 deployed files, pak02_dir.vpk upward, each pointing at its mod's u0_dir.vpk.
  for (int i = 0; i < std::min(mods, 20); ++i)
    d.files.insert_or_assign(fmt::format("pak{:02}_dir.vpk", i + 2),
                             library::DeployedFile{fmt::format("/data/library/{}/u0_dir.vpk", mod_id(i)),
                                                   1024u + static_cast<unsigned>(i), 1700000000123.5 + i, mod_id(i)});
  if (mods > 0) {
    d.mapsModId = mod_id(0);
    d.mapsKey = mod_id(0) + ":1700000000000";
  }
  d.folder = "dota_dutch";
  s.deployed = std::move(d);
  s.englishFix = library::EnglishFix{"123456:1700000000000", 12, 2, 4096, 1700000000000};
  s.addonTexts = library::AddonTexts{"dota_dutch_addons",
                                     {"resource/a_dutch.txt", "panorama/b.txt"},
                                     std::vector<std::string>{"dota_dutch_addons/panorama"}};
  s.launchSetByUs = true;
  s.everPatched = true;
  s.newsSeen = "5123456789";
  library::ConsoleState console;
  console.settings["fps_max"] = 240;
  console.settings["cl_showfps"] = true;
  console.extra = "bind F5 \"say hi\"";
  s.console = std::move(console);
  library::RandomState random;
  random.enabled = true;
  random.last = json::Value::parse(R"({"picks":[{"id":"a","heroes":["axe"]}],"at":1700000000000})");
  s.random = std::move(random);
  library::HealthState health;
  health.sig = "123456:1700000000000";
  health.checkedAt = 1700000001000;
  // Health records for at most the first 10 mods; the last field is true for even i.
  for (int i = 0; i < std::min(mods, 10); ++i)
    health.mods[mod_id(i)] = library::HealthRec{100, 90, 100, "123456:1700000000000", 10, 1700000001000, i % 2 == 0};
  s.health = std::move(health);
  library::TextsState texts;
  texts.items.push_back({"dota", "DOTA_Tooltip_a", "Новый текст", "Old text"});
  texts.built = library::TextsBuilt{"abc", "123456:1700000000000", {"DOTA_missing"}, 1700000002000, std::nullopt};
  s.texts = std::move(texts);
  s.seenVersion = "1.4.0";
  // A top-level key the records do not define, kept in other_keys.
  s.other_keys["futureKey"] = json::Value::array({1, 1.5, "x"});
  return s;
}

}  // namespace zelv::test
