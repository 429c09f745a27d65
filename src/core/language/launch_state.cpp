/*
 * Splits the launch options into words, finds the first "-language" option and compares the word
 * after it with the carrier, falling back to Steam's recorded language when there is none. The
 * results are then shaped as JSON for requests.
 */
#include "core/language/launch_state.hpp"

#include <cmath>

#include <fmt/format.h>

#include "core/util/ascii.hpp"
#include "core/util/unicode.hpp"
#include "core/util/unicode_case.hpp"

namespace zelv::language {
namespace {

// The words of a text split at Unicode white space (runs of it count as one gap).
std::vector<std::string_view> words(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t start = std::string_view::npos;
  std::string_view rest = text;
  while (!rest.empty()) {
    // The offset is taken before pop_code_point shortens rest, so it marks where the code point
    // just read begins.
    const std::size_t at = text.size() - rest.size();
    const char32_t c = util::pop_code_point(rest);
    const bool space = util::is_unicode_space(c);
    if (space && start != std::string_view::npos) {
      out.push_back(text.substr(start, at - start));
      start = std::string_view::npos;
    } else if (!space && start == std::string_view::npos) {
      start = at;
    }
  }
  // A word that runs to the end has no space after it to close it, so it is added here: "
  // -language  Dutch" gives "-language" and "Dutch".
  if (start != std::string_view::npos) out.push_back(text.substr(start));
  return out;
}

bool is_language_option(std::string_view word) { return util::iequals_ascii(word, "-language"); }

}  // namespace

std::string required_launch_option(std::string_view carrier) { return fmt::format("-language {}", carrier); }

LaunchState evaluate_launch_options(std::string_view current, std::string_view carrier,
                                    const std::optional<std::string>& manifest_language) {
  LaunchState s;
  s.required = required_launch_option(carrier);
  s.current = std::string(current);
  const std::vector<std::string_view> w = words(current);
  for (std::size_t i = 0; i < w.size(); ++i) {
    if (!is_language_option(w[i])) continue;
    if (i + 1 < w.size()) {
      // given is lower-cased and then compared byte for byte with the carrier as passed, so
      // "-language DUTCH" is ok for the carrier "dutch".
      s.given = util::to_lower(w[i + 1]);
      s.ok = *s.given == carrier;
      return s;
    }
    break;  // the option as the last word names nothing
  }
  // This is reached when no "-language" has a word after it. For example, "-novid -language" with
  // the manifest language "Dutch" and the carrier "dutch" gives ok and viaSteam both true, with
  // given left empty.
  s.ok = s.viaSteam = manifest_language && util::to_lower(*manifest_language) == carrier;
  return s;
}

json::Value launch_state_to_json(const std::optional<LaunchState>& state) {
  if (!state) return nullptr;
  json::Value o = json::Value::object();
  o["ok"] = state->ok;
  o["given"] = state->given ? json::Value(*state->given) : json::Value(nullptr);
  if (state->viaSteam) o["viaSteam"] = true;
  o["required"] = state->required;
  launch_current_to_json(o, *state);
  return o;
}

void launch_current_to_json(json::Value& object, const LaunchState& state) { object["current"] = state.current; }

json::Value launch_options_to_json(std::span<const LaunchOptionsEntry> entries) {
  json::Value arr = json::Value::array();
  for (const LaunchOptionsEntry& e : entries) {
    json::Value o = json::Value::object();
    o["user"] = e.user;
    o["launchOptions"] = e.launchOptions;
    // JSON has no number for not-a-number or infinity, so those values become null.
    o["mtimeMs"] = std::isfinite(e.mtimeMs) ? json::Value(e.mtimeMs) : json::Value(nullptr);
    arr.push_back(std::move(o));
  }
  return arr;
}

}  // namespace zelv::language
