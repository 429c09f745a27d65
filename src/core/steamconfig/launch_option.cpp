#include "core/steamconfig/launch_option.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <system_error>

#include "core/fsutil/fsutil.hpp"
#include "core/steamconfig/vdf_spans.hpp"
#include "core/util/ascii.hpp"
#include "core/util/unicode.hpp"
#include "core/util/utf8.hpp"

namespace zelv::steamconfig {
namespace fs = std::filesystem;
namespace {

// "\r\n" when the file uses it anywhere, else "\n".
std::string_view line_ending(std::string_view bytes) {
  return bytes.find("\r\n") != std::string_view::npos ? "\r\n" : "\n";
}

bool is_indent(char c) { return c == ' ' || c == '\t'; }

// Inserts lines above the closing brace at `brace`. `make_lines` receives the indentation of the
// brace's line. When only indentation precedes the brace on its line the lines go to the start of
// that line, so they land just above the brace; otherwise the brace is first moved to a line of
// its own with the same indentation.
template <class MakeLines>
std::string insert_above_brace(std::string_view bytes, std::size_t brace, std::string_view eol, MakeLines make_lines) {
  const std::size_t lf = brace == 0 ? std::string_view::npos : bytes.rfind('\n', brace - 1);
  const std::size_t line_start = lf == std::string_view::npos ? 0 : lf + 1;
  std::size_t indent_end = line_start;
  while (indent_end < brace && is_indent(bytes[indent_end])) ++indent_end;
  const std::string_view indent = bytes.substr(line_start, indent_end - line_start);
  const std::string lines = make_lines(indent);
  std::string out;
  out.reserve(bytes.size() + lines.size() + eol.size() + indent.size());
  if (indent_end == brace) {
    out.append(bytes.substr(0, line_start)).append(lines).append(bytes.substr(line_start));
  } else {
    out.append(bytes.substr(0, brace)).append(eol).append(lines).append(indent).append(bytes.substr(brace));
  }
  return out;
}

bool is_regular_file(const fs::directory_entry& e) {
  std::error_code ec;
  return e.is_regular_file(ec) && !e.is_symlink(ec);
}

// Copies the file into the copy folder and keeps the user's newest copies. False on failure.
bool keep_copy(const LocalConfigFile& file, const fs::path& copy_dir, std::int64_t now_ms) {
  std::error_code ec;
  fs::create_directories(copy_dir, ec);
  if (ec || !fs::is_directory(copy_dir, ec)) return false;
  // Never a torn copy among the whole ones, whatever kills the program.
  if (fsutil::copy_atomic(file.path, copy_dir / copy_name(file.user, now_ms))) return false;

  const std::string prefix = file.user + "-localconfig-";
  std::vector<std::pair<std::string, fs::path>> copies;
  fs::directory_iterator it(copy_dir, ec), end;
  if (ec) return false;
  for (; it != end; it.increment(ec)) {
    if (ec) return false;
    std::string name = fsutil::file_name_string(it->path());
    if (name.starts_with(prefix) && !fsutil::own_temp_file_time(name) && is_regular_file(*it))
      copies.emplace_back(std::move(name), it->path());
  }
  std::sort(copies.begin(), copies.end());
  if (copies.size() > kCopiesKept) {
    for (std::size_t i = 0; i + kCopiesKept < copies.size(); ++i) (void)fsutil::remove_path(copies[i].second);
  }
  return true;
}

}  // namespace

namespace {
// Length of the White_Space code point at `i`, or 0.
std::size_t space_at(std::string_view s, std::size_t i) {
  if (i >= s.size()) return 0;
  const util::DecodedCodePoint d = util::decode_utf8(s.substr(i));
  return util::is_unicode_space(d.value) ? d.size : 0;
}

// The length of the code point that ends `out`.
std::size_t last_code_point_size(std::string_view out) {
  return out.size() - util::utf8_char_start(out, out.size() - 1);
}

// End of the "-language" option's match at `j` (just behind the option word): its value when one
// follows, then one white-space character or the end. None when the word goes on ("-languagex").
// `g4` receives the white space that ended the match ("" at the end of the text).
std::optional<std::size_t> option_end(std::string_view s, std::size_t j, std::string_view& g4) {
  const std::size_t n = s.size();
  if (space_at(s, j)) {
    std::size_t k = j;
    while (std::size_t w = space_at(s, k)) k += w;
    if (k < n && s[k] == '"') {  // a quoted value, when white space or the end follows it
      const std::size_t q = s.find('"', k + 1);
      if (q != std::string_view::npos && (q + 1 == n || space_at(s, q + 1))) {
        g4 = s.substr(q + 1, space_at(s, q + 1));
        return q + 1 + g4.size();
      }
    }
    if (k < n && s[k] != '-' && s[k] != '+') {  // a bare value runs to the next white space
      std::size_t e = k;
      while (e < n && !space_at(s, e)) e += util::decode_utf8(s.substr(e)).size;
      g4 = s.substr(e, space_at(s, e));
      return e + g4.size();
    }
  }
  if (j == n) {
    g4 = {};
    return n;
  }
  if (std::size_t w = space_at(s, j)) {
    g4 = s.substr(j, w);
    return j + w;
  }
  return std::nullopt;
}
}  // namespace

std::string wanted_launch_options(std::string_view before, const std::optional<std::string>& language) {
  // One pass that gives what taking out the leftmost option again and again gives: each option with
  // its value and the white space before it becomes one space followed by the one white-space
  // character that ended it, and the scan goes on from there.
  constexpr std::string_view kOption = "-language";
  std::string rest;
  rest.reserve(before.size());
  const std::size_t n = before.size();
  for (std::size_t i = 0; i < n;) {
    const bool at_start = rest.empty();
    const bool after_space = at_start || space_at(rest, util::utf8_char_start(rest, rest.size() - 1));
    if (after_space && n - i >= kOption.size() && util::iequals_ascii(before.substr(i, kOption.size()), kOption)) {
      std::string_view g4;
      if (auto end = option_end(before, i + kOption.size(), g4)) {
        if (!at_start) rest.resize(rest.size() - last_code_point_size(rest));
        rest += ' ';
        rest += g4;
        i = *end;
        continue;
      }
    }
    const std::size_t len = util::decode_utf8(before.substr(i)).size;
    rest.append(before.substr(i, len));
    i += len;
  }
  // Runs of two or more white-space characters become one space.
  std::string collapsed;
  collapsed.reserve(rest.size());
  for (std::size_t i = 0; i < rest.size();) {
    std::size_t run = 0, k = i;
    while (std::size_t w = space_at(rest, k)) {
      k += w;
      ++run;
    }
    if (run >= 2) {
      collapsed += ' ';
      i = k;
    } else if (run == 1) {
      collapsed.append(rest, i, k - i);
      i = k;
    } else {
      const std::size_t len = util::decode_utf8(std::string_view(rest).substr(i)).size;
      collapsed.append(rest, i, len);
      i += len;
    }
  }
  std::string trimmed(util::trim_space(collapsed));
  if (!language) return trimmed;
  return std::string(util::trim_space(fmt::format("-language {} {}", *language, trimmed)));
}

std::optional<std::string> edit_launch_options(std::string_view bytes, std::string_view after) {
  const std::string_view eol = line_ending(bytes);
  const std::string value = escape_vdf(after);
  const VdfSpanNode root = parse_vdf_spans(bytes);
  const VdfSpanNode* apps = follow(root, app_key_path().first(5));
  if (!apps || !apps->is_block() || !apps->closed) return std::nullopt;

  const VdfSpanNode* app = child(*apps, "570");
  if (app && app->is_block() && app->closed) {
    const VdfSpanNode* opts = child(*app, kLaunchOptionsKey);
    if (opts && opts->value) {
      std::string out;
      out.reserve(bytes.size() + value.size());
      out.append(bytes.substr(0, opts->valueStart)).append(value).append(bytes.substr(opts->valueEnd));
      return out;
    }
    return insert_above_brace(bytes, app->closeStart, eol, [&](std::string_view indent) {
      return fmt::format("{}\t\"LaunchOptions\"\t\t{}{}", indent, value, eol);
    });
  }
  return insert_above_brace(bytes, apps->closeStart, eol, [&](std::string_view indent) {
    return fmt::format("{0}\t\"570\"{2}{0}\t{{{2}{0}\t\t\"LaunchOptions\"\t\t{1}{2}{0}\t}}{2}", indent, value, eol);
  });
}

std::string copy_name(std::string_view user, std::int64_t unix_ms) {
  using namespace std::chrono;
  const sys_time<milliseconds> t{milliseconds{unix_ms}};
  const sys_days day = floor<days>(t);
  const year_month_day ymd{day};
  const hh_mm_ss<seconds> hms{floor<seconds>(t - day)};
  return fmt::format("{}-localconfig-{:04}-{:02}-{:02}T{:02}-{:02}-{:02}.vdf", user, static_cast<int>(ymd.year()),
                     static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()), hms.hours().count(),
                     hms.minutes().count(), hms.seconds().count());
}

std::vector<LaunchOptionChange> set_language_option(std::span<const LocalConfigFile> files,
                                                    const std::optional<std::string>& language,
                                                    const fs::path& copy_dir,
                                                    const std::function<std::int64_t()>& now_ms) {
  std::vector<LaunchOptionChange> out;
  out.reserve(files.size());
  for (const LocalConfigFile& file : files) {
    LaunchOptionChange& change = out.emplace_back();
    change.user = file.user;
    auto bytes = fsutil::read_file(file.path);
    if (!bytes) {
      change.skipped = std::string(kSkipUnreadable);
      continue;
    }
    change.before = read_launch_options(*bytes);
    change.after = wanted_launch_options(change.before, language);
    if (change.after == change.before) continue;

    std::optional<std::string> edited = edit_launch_options(*bytes, change.after);
    if (!edited) {
      change.skipped = std::string(kSkipNoApps);
      continue;
    }
    if (read_launch_options(*edited) != change.after) {
      change.skipped = std::string(kSkipVerify);
      continue;
    }
    if (!keep_copy(file, copy_dir, now_ms ? now_ms() : fsutil::now_ms()) || !fsutil::write_atomic(file.path, *edited)) {
      change.skipped = std::string(kSkipWrite);
      continue;
    }
    change.changed = true;
  }
  return out;
}

json::Value launch_change_to_json(std::span<const LaunchOptionChange> changes) {
  json::Value arr = json::Value::array();
  for (const LaunchOptionChange& c : changes) {
    json::Value o = json::Value::object();
    o["user"] = c.user;
    o["before"] = c.before;
    o["after"] = c.after;
    o["changed"] = c.changed;
    if (c.skipped) o["skipped"] = *c.skipped;
    arr.push_back(std::move(o));
  }
  return arr;
}

}  // namespace zelv::steamconfig
