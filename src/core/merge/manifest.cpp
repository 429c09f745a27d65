/*
 * Turns a MergeManifest into compact JSON text and back. Writing builds an object from the three
 * fields and turns any exception into an error string; reading yields none unless every field
 * reads back with its type.
 */
#include "core/merge/manifest.hpp"

#include <exception>

#include "core/json/json.hpp"

namespace zelv::merge {
namespace {

// None when the value is absent, not an array, or any item is not a string; an empty array gives
// an empty list.
std::optional<std::vector<std::string>> string_list(const json::Value* v) {
  if (!v || !v->is_array()) return std::nullopt;
  std::vector<std::string> out;
  out.reserve(v->size());
  for (const json::Value& item : *v) {
    auto s = json::get_string(item);
    if (!s) return std::nullopt;
    out.push_back(std::move(*s));
  }
  return out;
}

}  // namespace

// Appends instead of replacing the extension: "merged_x_dir.vpk" becomes "merged_x_dir.vpk.json".
std::filesystem::path manifest_path(const std::filesystem::path& dir_file) {
  std::filesystem::path p = dir_file;
  p += ".json";
  return p;
}

std::expected<std::string, std::string> manifest_to_json(const MergeManifest& manifest) {
  try {
    json::Value v = json::Value::object();
    v["parts"] = manifest.parts;
    v["mods"] = manifest.mods;
    v["files"] = manifest.files;
    return json::dump_compact(v);
  } catch (const std::exception& e) {
    return std::unexpected(std::string(e.what()));
  }
}

std::optional<MergeManifest> manifest_from_json(std::string_view text) {
  auto v = json::parse_strict(text);
  if (!v || !json::check_object(*v, {"parts", "mods", "files"})) return std::nullopt;
  auto parts = string_list(json::member(*v, "parts"));
  auto mods = string_list(json::member(*v, "mods"));
  const json::Value* files = json::member(*v, "files");
  if (!parts || !mods || !files) return std::nullopt;
  // A files value that does not read as std::uint64_t rejects the whole manifest.
  auto count = json::get_int<std::uint64_t>(*files);
  if (!count) return std::nullopt;
  return MergeManifest{std::move(*parts), std::move(*mods), *count};
}

}  // namespace zelv::merge
