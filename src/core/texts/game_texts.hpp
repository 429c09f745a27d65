#pragma once
// The game's localization texts: the KeyValues files "resource/localization/<kind>_<language>.txt"
// inside the game's "dota/pak01_dir.vpk".
#include <array>
#include <filesystem>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "core/fsutil/fsutil.hpp"

namespace zelv::texts {

// The text kinds, in their fixed order.
inline constexpr std::array<std::string_view, 3> kTextKinds{"dota", "abilities", "gameui"};
bool is_text_kind(std::string_view kind);

// Kind to the file's whole text (UTF-8, a byte-order mark kept as a character). A kind whose file
// the package lacks is absent.
using GameTexts = std::map<std::string, std::string, std::less<>>;

// The game's texts in one language, kept in memory while the game package stays the same.
struct GameTextsCache {
  std::string lang;
  std::string sig;  // language::game_texts_sig of the game folder when read
  std::shared_ptr<const GameTexts> texts;
};

// "resource/localization/<kind>_<language>.txt".
std::string localization_path(std::string_view kind, std::string_view language);

// Reads the texts of the given kinds (a kind asked twice is read once) out of
// "<game folder>/dota/pak01_dir.vpk". Only the package's directory and the wanted files are read.
// A missing package answers an empty map; a package that cannot be opened or read answers its
// error. Invalid UTF-8 becomes U+FFFD.
[[nodiscard]] fsutil::FsResult<GameTexts> read_game_texts(const std::filesystem::path& game_dir,
                                                          std::string_view language,
                                                          std::span<const std::string_view> kinds = kTextKinds);

}  // namespace zelv::texts
