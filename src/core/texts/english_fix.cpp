/*
 * Builds the English-text fix and decides when to rebuild it. build_english_fix_files stages each
 * English entry of the game package into its own numbered file under "english-fix/.stage", gathers
 * those and the English files of "core" in a PackageFiles under their carrier names, writes one
 * package from them, then copies the English add-on texts of "dota_addons" into the data folder's
 * add-on copy. run_english_fix takes the inputs that english_fix_inputs reads from the state and
 * either reuses the stored package or builds a new one, handing back a record for the caller to
 * store.
 */
#include "core/texts/english_fix.hpp"

#include <string>
#include <system_error>
#include <unordered_map>
#include <vector>

#include "core/language/language.hpp"
#include "core/util/unicode_case.hpp"
#include "core/util/utf8.hpp"
#include "core/vpk/archive.hpp"
#include "core/vpk/writer.hpp"
#include "i18n/i18n.hpp"
#include "platform/files.hpp"

namespace zelv::texts {
namespace fs = std::filesystem;
using fsutil::FsError;
using fsutil::FsResult;

namespace {

bool is_english_entry(std::string_view path) {
  return path.ends_with("_english.txt") || path.ends_with("_english.vtt");
}

// Package paths in order of first insertion; inserting a path again replaces its source.
class PackageFiles {
 public:
  // try_emplace records the next list position only for a new path; a repeated path keeps its
  // first position but takes the new source, so a later put wins without changing the order.
  void put(std::string path, fs::path source) {
    auto [it, fresh] = index_.try_emplace(path, files_.size());
    if (fresh)
      files_.push_back({std::move(path), {}, std::move(source)});
    else
      files_[it->second].source = std::move(source);
  }
  const std::vector<vpk::VpkFile>& files() const { return files_; }

 private:
  std::vector<vpk::VpkFile> files_;
  std::unordered_map<std::string, std::size_t> index_;
};

// Streams one package entry into a file.
FsResult<void> stage_entry(vpk::VpkArchive& archive, const vpk::VpkEntry& entry, const fs::path& target) {
  platform::WriteFile out;
  if (auto ec = out.create(target)) return std::unexpected(fsutil::to_fs_error(ec));
  auto r = vpk::copy_entry(archive, entry, out);
  if (!r) return r;
  if (auto ec = out.close()) return std::unexpected(fsutil::to_fs_error(ec));
  return {};
}

// The path relative to `root` as package path text ("/" between levels).
std::string relative_text(const fs::path& file, const fs::path& root) {
  // Backslashes are turned into "/" so the result matches package paths; for example root "core"
  // and file "core/resource/x_english.txt" give "resource/x_english.txt".
  std::string rel = util::utf8_lossy(file.lexically_relative(root).generic_string());
  for (char& c : rel)
    if (c == '\\') c = '/';
  return rel;
}

// Deletes its path when it goes out of scope, ignoring failure, so the stage folder goes on every
// return path.
class ScopedRemove {
 public:
  explicit ScopedRemove(fs::path p) : p_(std::move(p)) {}
  ~ScopedRemove() { (void)fsutil::remove_path(p_); }

 private:
  fs::path p_;
};

}  // namespace

std::optional<fs::path> settings_game_dir(const library::Settings& settings) {
  if (!settings.gameDir || settings.gameDir->empty()) return std::nullopt;
  return fs::path(*settings.gameDir);
}

fs::path english_fix_path(const fs::path& data_dir) { return data_dir / "english-fix" / "texts_dir.vpk"; }
fs::path english_fix_addons_path(const fs::path& data_dir) { return data_dir / "english-fix" / "addons"; }

bool english_fix_needed(std::string_view mount, std::string_view game_lang) {
  return mount != "gameinfo" && game_lang == "english";
}

FsResult<library::EnglishFix> build_english_fix_files(const fs::path& data_dir, const fs::path& game_dir) {
  const fs::path fix_dir = data_dir / "english-fix";
  const fs::path stage = fix_dir / ".stage";
  std::error_code ec;
  // A stage left over from an interrupted build is cleared first, so stale numbered files cannot
  // end up in the package.
  if (auto r = fsutil::remove_path(stage); !r) return std::unexpected(r.error());
  fs::create_directories(stage, ec);
  if (ec) return std::unexpected(fsutil::to_fs_error(ec));
  // Made only after the folder exists; it fires at function end, after the package is written from
  // the staged files.
  ScopedRemove drop_stage(stage);

  PackageFiles package;
  {
    auto archive = vpk::open_archive(game_dir / "dota" / "pak01_dir.vpk", is_english_entry);
    if (!archive) return std::unexpected(archive.error());
    std::size_t n = 0;
    for (const auto& entry : archive->entries) {
      // Staged names are a running count, so two entries mapping to one carrier name never share a
      // file; put keeps the later one.
      const fs::path staged = stage / std::to_string(n++);
      if (auto r = stage_entry(*archive, entry, staged); !r) return std::unexpected(r.error());
      package.put(language::english_to_carrier_name(entry.path), staged);
    }
  }
  // Core files are put after the package entries, so a core file replaces a package entry of the
  // same lowercased carrier name.
  const fs::path core = game_dir / "core";
  for (const fs::path& file : language::find_english_files(core))
    package.put(language::english_to_carrier_name(util::to_lower(relative_text(file, core))), file);

  // No English text at all is an error rather than an empty package.
  if (package.files().empty())
    return std::unexpected(FsError::other(i18n::tr("В файлах Dota не нашлось английских текстов")));

  const fs::path vpk_path = english_fix_path(data_dir);
  auto written = vpk::write_single_file(vpk_path, package.files());
  if (!written) return std::unexpected(written.error());

  const fs::path addons = english_fix_addons_path(data_dir);
  (void)fsutil::remove_path(addons);
  const fs::path game_addons = game_dir / "dota_addons";
  std::uint64_t addon_count = 0;
  for (const fs::path& file : language::find_english_files(game_addons)) {
    const fs::path rel = file.lexically_relative(game_addons);
    // Only the file name is turned into its carrier name; the folders along the way keep their
    // names.
    const fs::path target =
        addons / rel.parent_path() / fs::path(language::english_to_carrier_name(rel.filename().native()));
    fs::create_directories(target.parent_path(), ec);
    if (ec) return std::unexpected(fsutil::to_fs_error(ec));
    if (auto e = platform::copy_file(file, target, /*keep_mtime=*/false))
      return std::unexpected(fsutil::to_fs_error(e));
    ++addon_count;
  }

  library::EnglishFix record;
  record.sig = language::game_texts_sig(game_dir);
  // Counts the package's files plus the add-on files copied, matching the record's meaning of
  // `files`.
  record.files = written->files + addon_count;
  record.addons = addon_count;
  record.size = written->bytes;
  record.builtAt = fsutil::now_ms();
  return record;
}

EnglishFixInputs english_fix_inputs(const library::State& state) {
  EnglishFixInputs in;
  in.gameDir = settings_game_dir(state.settings);
  in.needed = english_fix_needed(state.settings.mount, state.settings.gameLang);
  in.stored = state.englishFix;
  return in;
}

FsResult<EnglishFixRun> run_english_fix(const fs::path& data_dir, const EnglishFixInputs& in, bool force) {
  EnglishFixRun run;
  if (!in.gameDir || !in.needed) return run;
  const fs::path vpk_path = english_fix_path(data_dir);
  // Reuse needs all three: not forced, a stored record whose signature equals the game's current
  // one, and the package file present; an error from exists counts as absent and leads to a
  // rebuild.
  if (!force && in.stored && in.stored->sig == language::game_texts_sig(*in.gameDir)) {
    std::error_code ec;
    if (fs::exists(vpk_path, ec)) {
      run.outcome.vpk = vpk_path;
      return run;
    }
  }
  auto record = build_english_fix_files(data_dir, *in.gameDir);
  if (!record) return std::unexpected(record.error());
  // rebuilt is set; first is true only when no record was stored before.
  run.outcome = {vpk_path, true, !in.stored};
  run.record = std::move(*record);
  return run;
}

}  // namespace zelv::texts
