/*
 * Builds the data folders the state store tests load: mod records with one unit each, a library or
 * trash folder per record holding a small vpk file, state.json as library::state_to_text writes
 * it, and paths.json files on request. LibraryStoreTest::make puts the given mods into the default
 * state, writes that folder under the test's own TempDir and loads a Library from it. saved_state
 * reads state.json back so tests can compare what was stored.
 */
#include "support/library_store.hpp"

#include "core/json/json.hpp"
#include "core/fsutil/fsutil.hpp"
#include "core/library/load.hpp"
#include "core/library/state_file.hpp"
#include "i18n/i18n.hpp"
#include "support/temp_dir.hpp"

namespace zelv::test {

namespace fs = std::filesystem;

library::ModRec store_mod(std::string id, std::string name, std::string category, std::string category_source,
                          bool priority) {
  library::ModRec m;
  m.id = std::move(id);
  m.name = std::move(name);
  m.category = std::move(category);
  m.categorySource = std::move(category_source);
  // A single unit named u0_dir.vpk, the same file name write_data_dir creates in each library
  // folder.
  m.units.push_back(library::Unit{"u0_dir.vpk", {}, 1});
  m.priority = priority;
  m.fingerprint = std::string(64, 'a');
  m.addedAt = 1700000000000;
  return m;
}

void write_data_dir(const fs::path& data, const library::State& state) {
  for (const auto& [id, mod] : state.mods) write_file(data / "library" / id / "u0_dir.vpk", "vpk");
  for (const auto& [id, entry] : state.trash) write_file(data / "trash" / id / "u0_dir.vpk", "vpk");
  write_file(data / "state.json", library::state_to_text(state));
}

void write_mod_paths(const fs::path& data, std::string_view id, const std::vector<std::string>& paths) {
  json::Value arr = json::Value::array();
  for (const auto& p : paths) arr.push_back(p);
  write_file(data / "library" / std::string(id) / "paths.json", json::dump_pretty(arr));
}

library::State saved_state(const fs::path& data) {
  auto read = library::read_state(read_file(data / "state.json"));
  // A missing or unreadable state.json yields the default state instead of failing the test here.
  return read ? std::move(read->state) : library::default_state();
}

void LibraryStoreTest::SetUp() { i18n::set_lang("ru"); }

void LibraryStoreTest::TearDown() {
  // Cleared after every test so a fault or sleep hook set by one test does not reach the next.
  fsutil::test_hooks::set_fault_hook(nullptr);
  fsutil::test_hooks::set_sleep_hook(nullptr);
}

library::Library LibraryStoreTest::make(const std::vector<library::ModRec>& mods) {
  library::State s = library::default_state();
  for (const auto& m : mods) {
    s.mods.insert_or_assign(m.id, m);
    s.order.push_back(m.id);
  }
  // The folders and state.json must be on disk before library::load reads them.
  write_data_dir(tmp.path(), s);
  return library::load(tmp.path());
}

}  // namespace zelv::test
