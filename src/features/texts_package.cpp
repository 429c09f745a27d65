/*
 * Gathers the build inputs from the state and turns them into the replacement package on disk,
 * choosing between delete, reuse and rebuild. Inputs are copied under the state lock,
 * build_texts_package works on that copy, and its record goes back through store_texts_built.
 */
#include "features/texts_package.hpp"

#include <system_error>

#include "core/language/language.hpp"
#include "core/texts/english_fix.hpp"
#include "core/texts/replacements.hpp"
#include "core/vpk/writer.hpp"

namespace zelv::features {
namespace fs = std::filesystem;

TextsPackageInputs texts_package_record(library::State& state) {
  if (!state.texts) state.texts.emplace();
  TextsPackageInputs in;
  in.gameDir = texts::settings_game_dir(state.settings);
  in.items = state.texts->items;
  if (state.texts->built) in.previousKey = state.texts->built->key;
  return in;
}

TextsPackageInputs texts_package_inputs(library::Library& lib) {
  TextsPackageInputs in = texts_package_record(lib.state);
  in.lang = texts_language(lib);
  return in;
}

void store_texts_built(library::State& state, library::TextsBuilt built) {
  if (!state.texts) state.texts.emplace();
  state.texts->built = std::move(built);
}

TextsPackageOutcome build_texts_package(const fs::path& data_dir, const TextsPackageInputs& in) {
  const fs::path package = custom_texts_path(data_dir);
  TextsPackageOutcome out;
  // Returns no build record, so the stored record and its key survive a missing game folder or an
  // emptied list.
  if (!in.gameDir || in.items.empty()) {
    (void)fsutil::remove_path(package);
    return out;
  }

  const std::string sig = language::game_texts_sig(*in.gameDir);
  const std::string key = texts::replacement_build_key(in.items, in.lang.text, in.lang.file, sig);
  std::error_code ec;
  // fs::exists answers false on an error, which leads to a rebuild instead of a reuse.
  if (in.previousKey == key && fs::exists(package, ec)) {
    out.vpk = package;
    return out;
  }

  auto files = texts::build_replacement_files(*in.gameDir, in.items, in.lang.text, in.lang.file);
  // A failed build or one without files skips the write; a directory or write error replaces the
  // result so it is recorded as a failure.
  if (files && !files->files.empty()) {
    fs::create_directories(package.parent_path(), ec);
    if (ec)
      files = std::unexpected(fsutil::to_fs_error(ec));
    else if (auto w = vpk::write_single_file(package, files->files); !w)
      files = std::unexpected(w.error());
  }

  library::TextsBuilt built;
  built.at = fsutil::now_ms();
  if (!files) {
    // No signature: the game's texts still count as not built, so the package is tried again.
    built.error = files.error().text;
    out.failure = files.error().text;
  } else {
    built.sig = sig;
    built.key = key;
    built.missing = std::move(files->missing);
    // A successful build without files removes the old package, while its key still marks these
    // inputs as built.
    if (files->files.empty())
      (void)fsutil::remove_path(package);
    else
      out.vpk = package;
  }
  out.built = std::move(built);
  return out;
}

}  // namespace zelv::features
