/*
 * Turns a Manifest into JSON text and back, and checks the entry paths of a backup. manifest_text
 * writes the eleven keys of kKeys in order. parse_manifest accepts either an object keyed by those
 * names or an array of their values by position, and both forms send each value through read_field
 * by its index in kKeys. read_manifest finds the manifest entry in a zip listing, reads it under
 * kManifestLimit and maps any parse failure or wrong format to one user-facing error.
 * portable_settings, is_backup_id and library_entry are helpers for settings, ids and entry paths.
 */
#include "core/backup/manifest.hpp"

#include <re2/re2.h>

#include <algorithm>

#include "core/importer/zip.hpp"
#include "core/library/game_records.hpp"
#include "core/library/mod_record.hpp"
#include "core/library/names.hpp"
#include "core/library/profile_record.hpp"
#include "i18n/i18n.hpp"

namespace zelv::backup {
namespace {

using json::Value;

// A key's index here is its case number in read_field, its bit in parse_manifest's seen mask and
// its position in the array form, so this order must not change.
constexpr std::string_view kKeys[] = {"format",   "app",           "version",  "createdAt", "mods",  "order",
                                      "profiles", "activeProfile", "settings", "console",   "random"};

std::unexpected<std::string> fail(std::string text) { return std::unexpected(std::move(text)); }

// Index 10 (random) falls to the default case. Larger indexes never arrive, because both callers
// bound them by kKeys.
json::Result<void> read_field(Manifest& m, std::size_t key, const Value& v) {
  switch (key) {
    case 0: {
      auto r = json::get_int<std::uint32_t>(v);
      if (!r) return fail(r.error());
      m.format = *r;
      return {};
    }
    case 1:
    case 2:
    case 7: {
      auto r = json::get_string(v);
      if (!r) return fail(r.error());
      (key == 1 ? m.app : key == 2 ? m.version : m.activeProfile) = std::move(*r);
      return {};
    }
    case 3: {
      auto r = json::get_int<std::int64_t>(v);
      if (!r) return fail(r.error());
      m.createdAt = *r;
      return {};
    }
    case 4: {
      // Record by record: a record with a name the library would refuse still reads here, so the
      // restore can pass it over alone instead of refusing the whole backup.
      if (!v.is_array()) return fail("mods: expected array");
      // One record that fails to read fails the whole field, and its reader's error is prefixed
      // with "mods: ".
      for (const auto& e : v) {
        auto mod = library::read_mod(e);
        if (!mod) return fail("mods: " + mod.error());
        m.mods.push_back(std::move(*mod));
      }
      return {};
    }
    case 5: {
      if (!v.is_array()) return fail("order: expected array");
      for (const auto& e : v) {
        if (!e.is_string()) return fail("order: expected strings");
        // Order ids are not checked here, so repeated and unknown ids survive parsing.
        m.order.push_back(e.get<std::string>());
      }
      return {};
    }
    case 6: {
      auto r = library::read_profile_backup(v);
      if (!r) return fail("profiles: " + r.error());
      m.profiles = std::move(*r);
      return {};
    }
    case 8:
      if (!v.is_object()) return fail("settings: expected object");
      m.settings = json::dedup(v);
      return {};
    case 9: {
      // A null leaves console absent, so a manifest written without a console record reads back
      // the same way.
      if (v.is_null()) return {};
      auto r = library::read_console_state(v);
      if (!r) return fail("console: " + r.error());
      m.console = std::move(*r);
      return {};
    }
    default: {
      if (v.is_null()) return {};
      auto r = library::read_random_state(v);
      if (!r) return fail("random: " + r.error());
      m.random = std::move(*r);
      return {};
    }
  }
}

fsutil::FsError not_a_backup() { return fsutil::FsError::other(i18n::tr("Это не резервная копия Zelvora")); }
fsutil::FsError damaged() {
  return fsutil::FsError::other(i18n::tr("Резервная копия повреждена или сделана новой версией программы"));
}

// One plain name of a path inside a mod folder.
bool is_plain_part(std::string_view part) { return library::is_plain_file_name(part); }

}  // namespace

Manifest empty_manifest() { return Manifest{}; }

// Members are appended in kKeys order. A settings value that is not an object is written as {}, so
// the text always parses back under case 8.
std::string manifest_text(const Manifest& m) {
  Value o = Value::object();
  json::append_member(o, "format", m.format);
  json::append_member(o, "app", m.app);
  json::append_member(o, "version", m.version);
  json::append_member(o, "createdAt", m.createdAt);
  Value mods = Value::array();
  for (const auto& mod : m.mods) mods.push_back(library::mod_to_value(mod));
  json::append_member(o, "mods", std::move(mods));
  json::append_member(o, "order", json::string_array(m.order));
  Value profiles = Value::array();
  for (const auto& p : m.profiles) profiles.push_back(library::profile_to_value(p));
  json::append_member(o, "profiles", std::move(profiles));
  json::append_member(o, "activeProfile", m.activeProfile);
  json::append_member(o, "settings", m.settings.is_object() ? m.settings : Value::object());
  json::append_member(o, "console", m.console ? library::console_to_value(*m.console) : Value(nullptr));
  json::append_member(o, "random", m.random ? library::random_to_value(*m.random) : Value(nullptr));
  return json::dump_pretty(o);
}

json::Result<Manifest> parse_manifest(std::string_view text) {
  // The strict parser would skip a byte-order mark; the program never writes one.
  if (text.starts_with("\xEF\xBB\xBF")) return fail("byte-order mark");
  auto parsed = json::parse_strict(text);
  if (!parsed) return fail(parsed.error());
  const Value& v = *parsed;
  Manifest m = empty_manifest();
  // In the array form, value i is key kKeys[i], and a shorter array leaves the rest at
  // empty_manifest's defaults. For example, [1, "x"] sets only format and app.
  if (v.is_array()) {
    if (v.size() > std::size(kKeys)) return fail("too many values");
    for (std::size_t i = 0; i < v.size(); ++i)
      if (auto r = read_field(m, i, v[i]); !r) return fail(std::string(kKeys[i]) + ": " + r.error());
    return m;
  }
  if (!v.is_object()) return fail("expected object");
  // Bit i of seen marks kKeys[i] as read. Unknown keys are skipped before this check, so only a
  // repeated known key fails.
  std::uint32_t seen = 0;
  for (const auto& [key, value] : v.items()) {
    const auto* at = std::find(std::begin(kKeys), std::end(kKeys), key);
    if (at == std::end(kKeys)) continue;
    const auto i = static_cast<std::size_t>(at - std::begin(kKeys));
    if (seen & (1u << i)) return fail("duplicate field " + key);
    seen |= 1u << i;
    if (auto r = read_field(m, i, value); !r) return fail(key + ": " + r.error());
  }
  return m;
}

fsutil::FsResult<Manifest> read_manifest(const importer::EntryListing& listing) {
  const importer::ArchiveEntry* entry = nullptr;
  // The first entry whose path equals the name exactly wins, and later duplicates are ignored.
  for (const auto& e : listing.entries)
    if (e.path == kManifestName) {
      entry = &e;
      break;
    }
  if (!entry) return std::unexpected(not_a_backup());
  auto text = importer::read_zip_entry(listing.archive.get(), *entry, kManifestLimit);
  // A failure to read the entry keeps its own error rather than becoming the damaged error.
  if (!text) return std::unexpected(text.error());
  auto manifest = parse_manifest(*text);
  // The parse error text is dropped here. A format other than kFormat, including a missing format
  // (left at 0), also reads as damaged.
  if (!manifest || manifest->format != kFormat) return std::unexpected(damaged());
  return std::move(*manifest);
}

json::Value portable_settings(const json::Value& settings) {
  // The members are copied into a vector of pairs so they can be removed by swapping with the last
  // one. For example, {a, gameDir, b, c} becomes {a, c, b}, and input that is not an object gives
  // {}.
  std::vector<std::pair<std::string, Value>> members;
  if (settings.is_object())
    for (const auto& [key, value] : settings.items()) members.emplace_back(key, value);
  for (std::string_view key : {"gameDir", "updateUrl", "autostart"}) {
    auto it = std::find_if(members.begin(), members.end(), [&](const auto& kv) { return kv.first == key; });
    if (it == members.end()) continue;
    // The last member takes the removed one's place.
    if (std::next(it) != members.end()) *it = std::move(members.back());
    members.pop_back();
  }
  Value out = Value::object();
  for (auto& [key, value] : members) json::append_member(out, key, std::move(value));
  return out;
}

bool is_backup_id(std::string_view id) {
  // The pattern is a static local, compiled once on first use. The anchored full match rejects an
  // empty id and any id longer than 64 characters.
  static const re2::RE2 pattern(R"(^[A-Za-z0-9_-]{1,64}$)");
  return re2::RE2::FullMatch(id, pattern);
}

std::optional<LibraryEntry> library_entry(std::string_view path) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    // The path is split on every '/' and empty parts are kept, so "library/m1/a/b.txt" gives
    // library, m1, a and b.txt, while a doubled or trailing slash yields an empty part.
    const std::size_t end = path.find('/', start);
    parts.push_back(path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  // At least one part must follow the id, so "library/m1" is refused. "library/m1/" gives an empty
  // third part, which the plain-name check below rejects.
  if (parts.size() < 3 || parts[0] != "library" || !is_backup_id(parts[1])) return std::nullopt;
  LibraryEntry entry{std::string(parts[1]), {}};
  for (std::size_t i = 2; i < parts.size(); ++i) {
    if (!is_plain_part(parts[i])) return std::nullopt;
    entry.parts.emplace_back(parts[i]);
  }
  return entry;
}

}  // namespace zelv::backup
