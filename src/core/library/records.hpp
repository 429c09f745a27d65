#pragma once
// The records of state.json (and of the history and backup files that reuse them). Members carry
// the JSON key names; `other_keys` holds, in file order, the keys a record does not declare so they
// survive a save. Defaults are the values a reader takes for a missing key.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/json/json.hpp"
#include "core/library/ordered_map.hpp"

namespace zelv::library {

// ---- settings -----------------------------------------------------------------------------------

struct Settings {
  std::optional<std::string> gameDir;
  std::string modFolder = "dota_123";
  std::string mount = "language";
  std::string gameLang = "english";
  bool autoRepair = true;
  bool notifications = true;
  std::string theme = "system";
  std::string ui = "kestrow";
  std::string wallpaper = "aurora";
  bool liquid = true;
  bool closeToTray = true;
  bool newsNotify = true;
  std::optional<std::string> uiLang;
  bool autostart = false;
  bool autoUpdate = true;
  std::optional<std::string> updateUrl;
  json::Value other_keys = json::Value::object();

  bool operator==(const Settings&) const = default;
};

// ---- mods ---------------------------------------------------------------------------------------

// One VPK set inside a mod's library folder. In memory (deploy items of generated packages) `dir`
// may also be an absolute path; the names read from files are checked separately.
struct Unit {
  std::string dir;
  std::vector<std::string> parts;
  std::optional<std::uint64_t> files;

  bool operator==(const Unit&) const = default;
};

struct Source {
  std::string type;
  std::optional<std::string> key;
  std::optional<std::string> cat;
  std::optional<std::string> rev;
  std::optional<std::string> name;
  std::optional<std::string> url;
  json::Value other_keys = json::Value::object();

  bool operator==(const Source&) const = default;
};

struct ModRec {
  std::string id;
  std::string name;
  std::string category;
  std::string categorySource;
  std::vector<Unit> units;
  bool hasMaps = false;
  std::uint64_t fileCount = 0;
  std::uint64_t size = 0;
  std::vector<std::string> heroes;
  bool priority = false;
  std::string fingerprint;
  std::int64_t addedAt = 0;
  std::optional<std::int64_t> updatedAt;
  std::optional<Source> source;
  std::optional<std::string> catalogKey;
  std::optional<std::string> preview;
  bool previewTried = false;
  json::Value other_keys = json::Value::object();

  bool operator==(const ModRec&) const = default;
};

// ---- profiles and snapshots ---------------------------------------------------------------------

struct Profile {
  std::string id;
  std::string name;
  std::vector<std::string> enabled;
  bool builtin = false;
  json::Value other_keys = json::Value::object();

  bool operator==(const Profile&) const = default;
};

struct Snapshot {
  std::vector<std::string> order;
  std::vector<Profile> profiles;
  std::string activeProfile;

  bool operator==(const Snapshot&) const = default;
};

// ---- game integration and tools -----------------------------------------------------------------

struct DeployedFile {
  std::string src;
  std::uint64_t size = 0;
  double mtimeMs = 0;
  std::string modId;

  bool operator==(const DeployedFile&) const = default;
};

struct Deployed {
  OrderedMap<DeployedFile> files;  // placed file name -> its source, in plan order
  std::optional<std::string> mapsModId;
  std::optional<std::string> mapsKey;
  std::optional<std::string> folder;

  bool operator==(const Deployed&) const = default;
};

struct EnglishFix {
  std::string sig;
  std::uint64_t files = 0;
  std::uint64_t addons = 0;
  std::uint64_t size = 0;
  std::int64_t builtAt = 0;

  bool operator==(const EnglishFix&) const = default;
};

struct AddonTexts {
  std::optional<std::string> folder;
  std::vector<std::string> files;  // "/"-separated paths inside `folder`
  // The folders the program made for them, "/"-separated paths inside the game folder. Unset in a
  // record of an earlier version, which did not list them.
  std::optional<std::vector<std::string>> dirs;

  bool operator==(const AddonTexts&) const = default;
};

struct HealthRec {
  std::uint64_t total = 0;
  std::uint64_t present = 0;
  std::uint64_t base = 0;
  std::string sig;
  std::uint64_t lost = 0;
  std::int64_t at = 0;
  bool dismissed = false;

  bool operator==(const HealthRec&) const = default;
};

struct HealthState {
  std::optional<std::string> sig;
  std::map<std::string, HealthRec> mods;  // no defined order in the file
  std::int64_t checkedAt = 0;

  bool operator==(const HealthState&) const = default;
};

struct TextItem {
  std::string kind;
  std::string key;
  std::string value;
  std::string original;

  bool operator==(const TextItem&) const = default;
};

struct TextsBuilt {
  std::optional<std::string> key;
  std::string sig;
  std::vector<std::string> missing;
  std::int64_t at = 0;
  std::optional<std::string> error;

  bool operator==(const TextsBuilt&) const = default;
};

struct TextsState {
  std::vector<TextItem> items;
  std::optional<TextsBuilt> built;

  bool operator==(const TextsState&) const = default;
};

struct RandomState {
  bool enabled = false;
  std::vector<std::string> groups{"terrains", "huds", "backgrounds", "heroes"};
  std::optional<json::Value> last;  // the randomizer's own result, kept as it was stored

  bool operator==(const RandomState&) const = default;
};

struct ConsoleState {
  json::Value settings = json::Value::object();  // option key -> any value, in insertion order
  std::string extra;

  bool operator==(const ConsoleState&) const = default;
};

// ---- the root record ----------------------------------------------------------------------------

struct TrashEntry {
  ModRec mod;
  std::int64_t removedAt = 0;

  bool operator==(const TrashEntry&) const = default;
};

// A default-constructed State has no profiles; default_state() is the state of a fresh start.
struct State {
  std::uint32_t v = 1;
  OrderedMap<ModRec> mods;
  std::vector<std::string> order;
  std::vector<Profile> profiles;
  std::string activeProfile = "main";
  Settings settings;
  std::optional<Deployed> deployed;
  bool migrated = false;
  OrderedMap<TrashEntry> trash;
  std::map<std::string, std::string> aliases;  // old mod id -> new mod id; no defined order
  std::optional<EnglishFix> englishFix;
  std::optional<AddonTexts> addonTexts;
  bool launchSetByUs = false;
  bool trayHintShown = false;
  bool everPatched = false;
  std::optional<std::string> newsSeen;
  std::optional<ConsoleState> console;
  std::optional<RandomState> random;
  std::optional<HealthState> health;
  std::optional<TextsState> texts;
  std::optional<std::string> seenVersion;
  json::Value other_keys = json::Value::object();

  bool operator==(const State&) const = default;
};

Settings default_settings();
RandomState default_random_groups();
// "main" ("Основной") and "clean" ("Чистая Dota", built-in), new values on each call.
std::vector<Profile> builtin_profiles();
State default_state();

}  // namespace zelv::library
