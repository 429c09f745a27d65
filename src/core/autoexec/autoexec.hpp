#pragma once
// The program's block of console commands in the game's autoexec.cfg: the fixed table of console
// options, cleaning the page's choices, and rewriting the block while the user's own text around it
// stays as it was. All of it works on bytes: the user's part of the file is never decoded.
#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/json.hpp"

namespace zelv::autoexec {

enum class OptionKind { Color, Range, Toggle };

struct ConsoleOption {
  OptionKind kind;
  std::array<double, 4> numbers;  // range: min, max, step, default; color: default r, g, b
  std::string_view key;
  std::string_view convar;
  std::string_view label;  // Russian
  std::string_view desc;   // Russian; empty for none
};

inline constexpr std::string_view kHeader =
    "// >>> Zelvora: this block is written by the app, put your own commands above or below it";
inline constexpr std::string_view kHeaderMark = "// >>> Zelvora";
inline constexpr std::string_view kEndMark = "// <<< Zelvora";
inline constexpr std::size_t kMaxCommands = 50;
inline constexpr std::size_t kMaxExtraChars = 4000;

// The eight options in the order the page shows them.
const std::array<ConsoleOption, 8>& options();

// A number as the page and the state receive it: whole finite values as integers (saturated to
// 64 bits), other finite values as floats, anything else null.
json::Value number_value(double number);

// <game folder>/dota/cfg/autoexec.cfg
std::filesystem::path cfg_path(const std::filesystem::path& game_dir);

// The table rows for the page: {key, convar, type, [min, max, step,] def, label, desc}, translated.
json::Value options_json();

// The page's choices cleaned into the stored settings: for each row the page sent as an object,
// {on, value} with the value made the row's kind; other keys dropped.
json::Value clean_settings(const json::Value& choices);

// The first 4000 characters of the user's commands text.
std::string cut_extra(std::string_view extra);
// The commands of the block: lines trimmed, empty ones and "//" comments left out, the first 50.
std::vector<std::string> commands(std::string_view extra);

// The lines of the block between its header and end line: the options switched on, then the
// commands. Empty: no block.
std::vector<std::string> block_lines(const json::Value& settings, std::string_view extra);

// What a save does to the file: its new bytes, or none when it is left as it is (or not created).
// `old` is the file's content, none when it does not exist.
std::optional<std::string> new_file_text(const std::optional<std::string>& old, const std::vector<std::string>& lines);

}  // namespace zelv::autoexec
