#pragma once
// Mod records (`ModRec` with its `Unit`s and `Source`): the same object form in state.json (the
// library and the trash) and in the backup manifest.
#include <string_view>
#include <vector>

#include "core/json/json.hpp"
#include "core/json/tape.hpp"
#include "core/library/records.hpp"

namespace zelv::library {

// One mod object, by the type rules alone (names are checked by has_valid_names).
[[nodiscard]] json::Result<ModRec> read_mod(const json::Value& value);
[[nodiscard]] json::Result<ModRec> read_mod(json::Node value);
// A unit: an object, or an array of `dir`, `parts`, `files`.
[[nodiscard]] json::Result<Unit> read_unit(const json::Value& value);
// A source: an object only.
[[nodiscard]] json::Result<Source> read_source(const json::Value& value);

// The backup manifest's `mods`: an array of mod objects in array order. A mod whose id, unit or
// preview names are not the program's own plain names refuses the whole array.
[[nodiscard]] json::Result<std::vector<ModRec>> read_mod_array(const json::Value& value);
[[nodiscard]] json::Result<std::vector<ModRec>> read_mod_array(json::Node value);

// Whether a key is one that Source declares (the others are kept in `other_keys`).
bool is_source_key(std::string_view key);
// A source as a JSON object: `type`, the optional keys that are set, then the undeclared keys.
json::Value source_to_value(const Source& source);
// One mod as a JSON object in the written key order.
json::Value mod_to_value(const ModRec& mod);
// Appends the member `mods` to `object`: an array of the records in the given order.
void write_mods_array(json::Value& object, const std::vector<ModRec>& mods);

}  // namespace zelv::library
