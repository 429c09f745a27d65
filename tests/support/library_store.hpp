#pragma once
// Data folders for the state store tests: mods with their library folders, state.json as the
// program writes it, a loaded Library.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "core/library/library.hpp"
#include "support/temp_dir.hpp"

namespace zelv::test {

// A mod as intake makes one; category source "user" unless told.
library::ModRec store_mod(std::string id, std::string name, std::string category = "other",
                          std::string category_source = "user", bool priority = false);

// Creates `<data>/library/<id>` (with a file in it) for every mod of the state and `<data>/trash/<id>`
// for every trash entry, and writes state.json.
void write_data_dir(const std::filesystem::path& data, const library::State& state);

// A library folder for `id` with a paths.json listing `paths`.
void write_mod_paths(const std::filesystem::path& data, std::string_view id, const std::vector<std::string>& paths);

// The state as state.json now holds it (the default state when it cannot be read).
library::State saved_state(const std::filesystem::path& data);

// A test of the state store on a data folder of its own, texts in Russian; the file-system fault and
// sleep hooks are cleared after each test.
class LibraryStoreTest : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Loads a library holding these mods, in this order, none enabled.
  library::Library make(const std::vector<library::ModRec>& mods);

  TempDir tmp;
};

}  // namespace zelv::test
