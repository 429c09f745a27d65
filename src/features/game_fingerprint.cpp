/*
 * Joins the signatures of the game's two main pak01_dir.vpk packages, separated by "|", to notice
 * game updates.
 */
#include "features/game_fingerprint.hpp"

#include "core/language/language.hpp"

namespace zelv::features {

std::string game_fingerprint(const std::filesystem::path& game_dir) {
  return language::file_sig(game_dir / "dota" / "pak01_dir.vpk") + "|" +
         language::file_sig(game_dir / "core" / "pak01_dir.vpk");
}

}  // namespace zelv::features
