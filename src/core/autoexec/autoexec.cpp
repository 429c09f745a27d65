/*
 * Keeps a block of console commands that the program owns inside the game's autoexec.cfg. A fixed
 * table of eight options drives each step. options_json describes the rows to the page, and
 * clean_settings turns the page's choices into stored {on, value} pairs, one per key. block_lines
 * turns the stored settings plus the user's extra text into the block's lines. new_file_text then
 * cuts any old block out of the file, from the header mark to the end mark, and tidies the blank
 * lines left behind. It appends the new block with CRLF line ends. Numbers go through
 * number_value, so whole values reach the page as integers.
 */
#include "core/autoexec/autoexec.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "core/util/unicode.hpp"
#include "core/util/utf8.hpp"
#include "i18n/i18n.hpp"

namespace zelv::autoexec {
namespace {

using json::Value;

// Colour rows keep their default red, green and blue in the first three numbers; range rows keep
// min, max, step and default; the numbers of toggle rows are not read. Labels and descriptions are
// translated only when options_json runs.
constexpr std::array<ConsoleOption, 8> kOptions{{
    {OptionKind::Color,
     {255, 255, 0, 0},
     "friendly",
     "dota_friendly_color",
     "Цвет союзников на миникарте",
     "Точки союзных героев и их подсветка при наведении"},
    {OptionKind::Color,
     {255, 0, 255, 0},
     "enemy",
     "dota_enemy_color",
     "Цвет врагов на миникарте",
     "Точки вражеских героев"},
    {OptionKind::Range, {400, 1200, 50, 600}, "heroSize", "dota_minimap_hero_size", "Размер героев на миникарте", ""},
    {OptionKind::Range, {200, 900, 50, 500}, "runeSize", "dota_minimap_rune_size", "Размер рун на миникарте", ""},
    {OptionKind::Range,
     {0.5, 2.5, 0.1, 1.3},
     "creepScale",
     "dota_minimap_creep_scale",
     "Размер крипов на миникарте",
     ""},
    {OptionKind::Range, {30, 400, 10, 240}, "fpsMax", "fps_max", "Лимит FPS", "Ограничение кадров в секунду"},
    {OptionKind::Toggle, {0, 0, 0, 0}, "showFps", "cl_showfps", "Показывать FPS", "Счётчик кадров в углу экрана"},
    {OptionKind::Toggle,
     {0, 0, 0, 0},
     "selectRing",
     "r_draw_selected_ring",
     "Кольцо под героем",
     "Нужно, чтобы были видны эмблемы"},
}};

// Gives the empty name for a value outside the three kinds.
const char* kind_name(OptionKind k) {
  switch (k) {
    case OptionKind::Color: return "color";
    case OptionKind::Range: return "range";
    case OptionKind::Toggle: return "toggle";
  }
  return "";
}

// For example, the "friendly" row gives [255, 255, 0].
Value default_color(const ConsoleOption& o) {
  return Value::array({number_value(o.numbers[0]), number_value(o.numbers[1]), number_value(o.numbers[2])});
}

// A decimal floating-point number filling the whole text ("+" allowed in front, "inf" and "nan" too).
std::optional<double> parse_number(std::string_view text) {
  // from_chars rejects a leading '+', so one is stripped; "+-5" is left as it is so that it still
  // fails instead of becoming -5.
  if (text.starts_with('+') && !text.starts_with("+-")) text.remove_prefix(1);
  double v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // Empty text and trailing characters are rejected: "5px" gives none, while "+5" gives 5.
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return v;
}

std::optional<double> number_of(const Value& v) {
  if (v.is_number()) return v.get<double>();
  if (v.is_string()) return parse_number(v.get_ref<const std::string&>());
  return std::nullopt;
}

// Anything other than null or false counts as on, so 0 and "" switch a row on.
bool truthy(const Value& v) { return !v.is_null() && !(v.is_boolean() && !v.get<bool>()); }

Value clean_value(const ConsoleOption& o, const Value& v) {
  switch (o.kind) {
    case OptionKind::Color: {
      // A colour that is not a three-element array falls back to the row's default. Elements that
      // are not numbers become 0, and "nan" or "inf" become null. Nothing is clamped here;
      // color_text does that when the file is written.
      if (!v.is_array() || v.size() != 3) return default_color(o);
      Value out = Value::array();
      for (const auto& e : v) out.push_back(number_value(number_of(e).value_or(0)));
      return out;
    }
    case OptionKind::Range: {
      const auto n = number_of(v);
      // A missing, non-numeric or non-finite value takes the row's default; an out-of-range value
      // is stored as it is and only clamped in range_text.
      return number_value(n && std::isfinite(*n) ? *n : o.numbers[3]);
    }
    // A toggle's value is always 1; only its on flag decides whether it is written.
    case OptionKind::Toggle: return 1;
  }
  return nullptr;
}

std::string color_text(const ConsoleOption& o, const Value& v) {
  std::array<double, 3> c{o.numbers[0], o.numbers[1], o.numbers[2]};
  if (v.is_array() && v.size() == 3)
    for (std::size_t i = 0; i < 3; ++i) c[i] = v[i].is_number() ? v[i].get<double>() : 0;
  std::string out;
  for (double x : c) {
    // Each channel is rounded and clamped, so [300, -4, 12.6] gives "255 0 13".
    const double r = std::isnan(x) ? 0 : std::clamp(std::round(x), 0.0, 255.0);
    if (!out.empty()) out += ' ';
    out += fmt::format("{}", static_cast<int>(r));
  }
  return out;
}

std::string range_text(const ConsoleOption& o, const Value& v) {
  double x = v.is_number() ? v.get<double>() : o.numbers[3];
  if (std::isnan(x)) x = o.numbers[3];
  x = std::clamp(x, o.numbers[0], o.numbers[1]);
  // The step only chooses the format and values are not snapped to it: creepScale 3.7 is clamped
  // to 2.5 and written "2.5", while heroSize 612.4 is written "612".
  if (o.numbers[2] != std::floor(o.numbers[2])) return fmt::format("{:.1f}", x);
  return fmt::format("{}", static_cast<long long>(std::round(x)));
}

bool only_space(std::string_view text) { return util::trim_space(text).empty(); }

// Runs of three or more line breaks ("\n", each maybe with "\r" in front) become one blank line.
std::string collapse_blank_runs(std::string_view text) {
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t j = i, breaks = 0;
    while (true) {
      if (j < text.size() && text[j] == '\n')
        ++j;
      else if (j + 1 < text.size() && text[j] == '\r' && text[j + 1] == '\n')
        j += 2;
      else
        break;
      ++breaks;
    }
    if (breaks >= 3) {
      // A collapsed run is always replaced with CRLF breaks, whatever breaks the run used.
      out += "\r\n\r\n";
      i = j;
    } else if (breaks > 0) {
      out.append(text.substr(i, j - i));
      i = j;
    } else {
      out += text[i++];
    }
  }
  return out;
}

}  // namespace

const std::array<ConsoleOption, 8>& options() { return kOptions; }

Value number_value(double n) {
  if (!std::isfinite(n)) return nullptr;
  if (n == std::trunc(n)) {
    // Without this, casting 2^63 or more would overflow; 1e19 saturates to the largest 64-bit
    // value.
    if (n >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
    if (n <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(n);
  }
  return n;
}

std::filesystem::path cfg_path(const std::filesystem::path& game_dir) {
  return game_dir / "dota" / "cfg" / "autoexec.cfg";
}

Value options_json() {
  Value rows = Value::array();
  for (const auto& o : kOptions) {
    Value r = Value::object();
    json::append_member(r, "key", std::string(o.key));
    json::append_member(r, "convar", std::string(o.convar));
    json::append_member(r, "type", kind_name(o.kind));
    // Only range rows carry min, max and step.
    if (o.kind == OptionKind::Range) {
      json::append_member(r, "min", number_value(o.numbers[0]));
      json::append_member(r, "max", number_value(o.numbers[1]));
      json::append_member(r, "step", number_value(o.numbers[2]));
    }
    json::append_member(r, "def",
                        o.kind == OptionKind::Color   ? default_color(o)
                        : o.kind == OptionKind::Range ? number_value(o.numbers[3])
                                                      : Value(1));
    json::append_member(r, "label", i18n::tr(o.label));
    // An empty description stays empty instead of being passed to the translator.
    json::append_member(r, "desc", o.desc.empty() ? std::string() : i18n::tr(o.desc));
    rows.push_back(std::move(r));
  }
  return rows;
}

Value clean_settings(const Value& choices) {
  Value out = Value::object();
  // Choices that are not an object store no settings at all.
  if (!choices.is_object()) return out;
  for (const auto& o : kOptions) {
    auto it = choices.find(std::string(o.key));
    // Rows the page did not send, or sent as something other than an object, are dropped, so the
    // stored settings hold only the rows the page sent.
    if (it == choices.end() || !it->is_object()) continue;
    auto on = it->find("on");
    auto value = it->find("value");
    Value setting = Value::object();
    json::append_member(setting, "on", on != it->end() && truthy(*on));
    json::append_member(setting, "value", clean_value(o, value != it->end() ? *value : Value(nullptr)));
    json::append_member(out, o.key, std::move(setting));
  }
  return out;
}

std::string cut_extra(std::string_view extra) { return std::string(util::utf8_prefix(extra, kMaxExtraChars)); }

std::vector<std::string> commands(std::string_view extra) {
  std::vector<std::string> out;
  std::size_t start = 0;
  // The test uses <= so a last line without a trailing newline is still read; after the final
  // newline, start passes the end and the loop stops. Only kept lines count toward the 50.
  while (start <= extra.size() && out.size() < kMaxCommands) {
    std::size_t end = extra.find('\n', start);
    if (end == std::string_view::npos) end = extra.size();
    const std::string_view line = util::trim_space(extra.substr(start, end - start));
    if (!line.empty() && !line.starts_with("//")) out.emplace_back(line);
    start = end + 1;
  }
  return out;
}

std::vector<std::string> block_lines(const Value& settings, std::string_view extra) {
  std::vector<std::string> lines;
  for (const auto& o : kOptions) {
    // Settings that are not an object give no option lines, but the commands are still added
    // below.
    if (!settings.is_object()) break;
    auto it = settings.find(std::string(o.key));
    if (it == settings.end() || !it->is_object()) continue;
    auto on = it->find("on");
    if (on == it->end() || *on != true) continue;
    const Value value = it->value("value", Value(nullptr));
    std::string text = o.kind == OptionKind::Color   ? color_text(o, value)
                       : o.kind == OptionKind::Range ? range_text(o, value)
                                                     : std::string("1");
    // For example, "fps_max 240".
    lines.push_back(fmt::format("{} {}", o.convar, text));
  }
  for (auto& c : commands(extra)) lines.push_back(std::move(c));
  return lines;
}

std::optional<std::string> new_file_text(const std::optional<std::string>& old, const std::vector<std::string>& lines) {
  const std::string_view text = old ? std::string_view(*old) : std::string_view();
  // Only the first header mark counts, and the end mark is searched for after it. Without an end
  // mark, everything from the header to the end of the file is treated as the old block.
  const std::size_t s = text.find(kHeaderMark);

  std::string rest;
  if (s == std::string_view::npos) {
    // Without an old block the user's text is kept byte for byte, not trimmed.
    rest = text;
  } else {
    const std::size_t e = text.find(kEndMark, s);
    const std::size_t after = e == std::string_view::npos ? text.size() : e + kEndMark.size();
    std::string joined = std::string(text.substr(0, s)) + std::string(text.substr(after));
    // The text before and after the old block is joined, its blank runs collapsed and the result
    // trimmed, so removing the block leaves no gap.
    rest = std::string(util::trim_space(collapse_blank_runs(joined)));
  }

  std::string block;
  if (!lines.empty()) {
    block = kHeader;
    for (const auto& l : lines) block += "\r\n" + l;
    block += "\r\n";
    block += kEndMark;
  }

  if (rest.empty() && block.empty()) {
    // If an old block was the only content, the file is emptied with the empty text; an absent or
    // empty file is left alone and not created.
    if (old && !only_space(text)) return std::string();
    return std::nullopt;
  }
  std::string out = rest;
  // A blank line separates the user's text from the block.
  if (!rest.empty() && !block.empty()) out += "\r\n\r\n";
  out += block;
  // The result always ends with CRLF: "bind x" with one line "fps_max 240" gives "bind x", a blank
  // line, the header, "fps_max 240" and the end mark, each ending in CRLF.
  out += "\r\n";
  return out;
}

}  // namespace zelv::autoexec
