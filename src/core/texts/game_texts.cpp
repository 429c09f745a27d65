/*
 * Reads the wanted localization files out of the game package. The entry filter keeps only the
 * paths that localization_path builds for the asked kinds, and each entry's kind is recovered from
 * its path before its bytes are stored as UTF-8.
 */
#include "core/texts/game_texts.hpp"

#include <algorithm>
#include <set>
#include <system_error>

#include "core/util/utf8.hpp"
#include "core/vpk/archive.hpp"

namespace zelv::texts {
namespace fs = std::filesystem;

namespace {
constexpr std::string_view kLocalizationDir = "resource/localization/";
}

bool is_text_kind(std::string_view kind) {
  for (auto k : kTextKinds)
    if (k == kind) return true;
  return false;
}

std::string localization_path(std::string_view kind, std::string_view language) {
  std::string out(kLocalizationDir);
  out.append(kind).append("_").append(language).append(".txt");
  return out;
}

fsutil::FsResult<GameTexts> read_game_texts(const fs::path& game_dir, std::string_view language,
                                            std::span<const std::string_view> kinds) {
  std::set<std::string, std::less<>> wanted;
  for (auto kind : kinds) wanted.insert(localization_path(kind, language));

  const fs::path package = game_dir / "dota" / "pak01_dir.vpk";
  std::error_code ec;
  const auto st = fs::status(package, ec);
  // A status error is treated like a missing package and also answers an empty map.
  if (ec || !fs::exists(st)) return GameTexts{};  // no game there: no texts, no error

  // The game's directory holds hundreds of thousands of entries; only the wanted ones are kept.
  auto archive = vpk::open_archive(package, [&](std::string_view path) { return wanted.contains(path); });
  if (!archive) return std::unexpected(archive.error());

  const std::string suffix = "_" + std::string(language) + ".txt";
  GameTexts out;
  for (const auto& entry : archive->entries) {
    // The kind is the path without the localization folder and without every occurrence of
    // "_<language>.txt"; for example "resource/localization/abilities_english.txt" with "english"
    // gives "abilities".
    const std::string_view rest =
        std::string_view(entry.path).substr(std::min(entry.path.size(), kLocalizationDir.size()));
    std::string kind;
    for (std::size_t from = 0;;) {
      const auto at = rest.find(suffix, from);
      kind.append(rest.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from));
      if (at == std::string_view::npos) break;
      from = at + suffix.size();
    }
    auto bytes = vpk::read_entry(*archive, entry);
    if (!bytes) return std::unexpected(bytes.error());
    // Valid bytes are moved in unchanged; only invalid UTF-8 goes through the lossy conversion.
    out.insert_or_assign(std::move(kind), util::is_valid_utf8(*bytes) ? std::move(*bytes) : util::utf8_lossy(*bytes));
  }
  return out;
}

}  // namespace zelv::texts
