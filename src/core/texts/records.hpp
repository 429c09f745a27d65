#pragma once
// The state's records that the texts code reads and fills. They hold exactly the fields of the
// stored records, in the same order, so the controller copies them across field by field.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zelv::texts {

// One replacement of a game text made by the user.
struct TextItem {
  std::string kind;      // "dota", "abilities" or "gameui"
  std::string key;       // the entry key, exactly as in the game file
  std::string value;     // the replacement as typed (escaped only when written into a package)
  std::string original;  // the game's text when the replacement was first made

  bool operator==(const TextItem&) const = default;
};

// The outcome of the last build of the replacement package.
struct TextsBuilt {
  std::optional<std::string> key;  // digest of the build's inputs; none after a failed build
  std::string sig;                 // texts signature of the game package at the build
  std::vector<std::string> missing;
  std::int64_t at = 0;
  std::optional<std::string> error;

  bool operator==(const TextsBuilt&) const = default;
};

// The English-text package last built.
struct EnglishFix {
  std::string sig;            // texts signature of the game package at the end of the build
  std::uint64_t files = 0;    // files in the package plus add-on text files copied
  std::uint64_t addons = 0;   // add-on text files copied
  std::uint64_t size = 0;     // bytes of the package file
  std::int64_t builtAt = 0;

  bool operator==(const EnglishFix&) const = default;
};

// The add-on texts copied into the game.
struct AddonTexts {
  std::optional<std::string> folder;  // folder inside the game folder; none when nothing was copied
  std::vector<std::string> files;     // "/"-separated paths inside `folder`

  bool operator==(const AddonTexts&) const = default;
};

}  // namespace zelv::texts
