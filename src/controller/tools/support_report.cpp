// The support report: a zip archive in the Downloads folder with a snapshot of the view and the
// tails of the logs, the user's personal data masked.
#include <fmt/format.h>
#include <re2/re2.h>

#include <algorithm>
#include <memory>
#include <optional>

#include "controller/runtime/controller_state.hpp"
#include "controller/tools/diagnostics.hpp"
#include "controller/runtime/tasks.hpp"
#include "core/fsutil/fsutil.hpp"
#include "core/importer/zip_writer.hpp"
#include "core/util/ascii.hpp"
#include "core/util/replace.hpp"
#include "core/util/unicode.hpp"
#include "core/util/utf8.hpp"
#include "i18n/i18n.hpp"
#include "platform/files.hpp"
#include "platform/known_folders.hpp"
#include "platform/local_time.hpp"
#include "platform/system_info.hpp"

namespace zelv::controller {
namespace fs = std::filesystem;
using fsutil::FsError;
using fsutil::FsResult;

namespace {

constexpr std::string_view kProfileMask = "%USERPROFILE%";
constexpr std::string_view kUserMask = "<user>";
constexpr std::string_view kSteamIdMask = "<steam-id>";
// A known account number shorter than this is not masked where it merely stands as a number:
// short numbers are everywhere in logs.
constexpr std::size_t kMinBareSteamId = 5;
constexpr std::size_t kMinProfile = 4;

// A letter, a digit or "_" of any script: what a word is made of.
bool is_word_char(char32_t c) {
  static const RE2 word(R"([\pL\pN_])");
  std::string s;
  util::append_utf8(s, c);
  return RE2::FullMatch(s, word);
}

// The code point that ends just before `at`.
char32_t code_point_before(std::string_view text, std::size_t at) {
  const std::size_t start = at > 0 ? util::utf8_char_start(text, at - 1) : 0;
  std::string_view rest = text.substr(start, at - start);
  return util::pop_code_point(rest);
}

// Every case-insensitive occurrence of `name` that stands as a whole word, in any script (the
// pattern engine's own word boundary knows only ASCII letters).
void mask_word(std::string& text, std::string_view name) {
  if (!util::is_valid_utf8(name)) return;
  RE2 pattern("(?i)" + RE2::QuoteMeta(name));
  if (!pattern.ok()) return;
  std::string out;
  std::size_t copied = 0;
  std::size_t pos = 0;
  re2::StringPiece match;
  while (pos <= text.size() && pattern.Match(text, pos, text.size(), RE2::UNANCHORED, &match, 1)) {
    const std::size_t begin = static_cast<std::size_t>(match.data() - text.data());
    const std::size_t end = begin + match.size();
    if (match.empty()) break;
    bool whole = true;
    if (begin > 0 && is_word_char(code_point_before(text, begin))) whole = false;
    if (whole && end < text.size()) {
      std::string_view after(text);
      after.remove_prefix(end);
      if (is_word_char(util::pop_code_point(after))) whole = false;
    }
    if (whole) {
      out.append(text, copied, begin - copied);
      out += kUserMask;
      copied = end;
      pos = end;
    } else {
      // Go on from the next code point of the match.
      std::string_view rest(text);
      rest.remove_prefix(begin);
      const std::size_t before = rest.size();
      (void)util::pop_code_point(rest);
      pos = begin + (before - rest.size());
    }
  }
  if (copied == 0) return;
  out.append(text, copied);
  text = std::move(out);
}

constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool ends_with_userdata(std::string_view before) {
  // "userdata/", "userdata\" and its JSON form "userdata\\".
  while (!before.empty() && (before.back() == '/' || before.back() == '\\')) before.remove_suffix(1);
  if (before.size() < 8) return false;
  return util::iequals_ascii(before.substr(before.size() - 8), "userdata");
}

// Steam account numbers: the known ones where they stand as a whole number, any number right under
// a "userdata" folder (Steam's per-account folders) and 64-bit Steam ids.
void mask_steam_ids(std::string& text, const std::vector<std::string>& ids) {
  std::string out;
  std::size_t copied = 0;
  for (std::size_t i = 0; i < text.size();) {
    if (!is_digit(text[i])) {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < text.size() && is_digit(text[j])) ++j;
    const std::string_view run(text.data() + i, j - i);
    const bool slashed = i > 0 && (text[i - 1] == '/' || text[i - 1] == '\\');
    const bool mask = (run.size() >= kMinBareSteamId && std::find(ids.begin(), ids.end(), run) != ids.end()) ||
                      (slashed && ends_with_userdata(std::string_view(text).substr(0, i))) ||
                      (run.size() == 17 && run.starts_with("7656119"));
    if (mask) {
      out.append(text, copied, i - copied);
      out += kSteamIdMask;
      copied = j;
    }
    i = j;
  }
  if (copied == 0) return;
  out.append(text, copied);
  text = std::move(out);
}

// ---- the archive -------------------------------------------------------------------------------

// The last `limit` bytes of a file; empty when it cannot be read. Only the tail is read, however
// large the file.
std::string read_tail(const fs::path& file, std::uint64_t limit) {
  platform::ReadFile in;
  if (in.open(file)) return {};
  auto size = in.size();
  if (!size) return {};
  const std::uint64_t n = std::min(*size, limit);
  std::string bytes(static_cast<std::size_t>(n), '\0');
  std::size_t got = 0;
  while (got < bytes.size()) {
    auto r = in.read_at(*size - n + got, bytes.data() + got, bytes.size() - got);
    if (!r) return {};
    if (*r == 0) break;
    got += *r;
  }
  bytes.resize(got);
  return bytes;
}

// The report's line of one mod item of the view: what support needs, no ids, paths or images.
json::Value mod_line(const json::Value& item) {
  auto field = [&](const char* key) -> json::Value {
    const json::Value* v = json::member(item, key);
    return v ? *v : json::Value();
  };
  auto inner = [&](const char* key, const char* sub) -> json::Value {
    const json::Value* v = json::member(item, key);
    const json::Value* s = v ? json::member(*v, sub) : nullptr;
    return s ? *s : json::Value();
  };
  json::Value o = json::Value::object();
  o["name"] = field("name");
  o["category"] = field("category");
  o["enabled"] = field("enabled");
  o["size"] = field("size");
  o["fileCount"] = field("fileCount");
  o["source"] = inner("source", "type");
  o["updatable"] = field("updatable");
  o["health"] = inner("health", "verdict");
  o["merged"] = field("merged");
  o["overflow"] = field("overflow");
  return o;
}

json::Value view_member(const json::Value& view, const char* key) {
  const json::Value* v = json::member(view, key);
  return v ? *v : json::Value();
}

// The report object from the view. The Steam account numbers of the status are replaced here and
// added to `who`, so the same numbers are masked in every text of the report.
json::Value report_object(ControllerState& ctl, const json::Value& view, PersonalData& who) {
  json::Value status = view_member(view, "status");
  if (json::Value* options =
          status.is_object() && status.contains("launchOptions") ? &status["launchOptions"] : nullptr;
      options && options->is_array()) {
    for (auto& entry : *options) {
      if (!entry.is_object() || !entry.contains("user") || !entry["user"].is_string()) continue;
      who.steam_ids.push_back(entry["user"].get<std::string>());
      entry["user"] = std::string(kSteamIdMask);
    }
  }
  json::Value settings = view_member(view, "settings");
  if (settings.is_object()) settings.erase("favorites");

  json::Value report = json::Value::object();
  report["app"] = ctl.version;
  report["windows"] = windows_version();
  report["createdAt"] = fsutil::now_ms();
  report["status"] = std::move(status);
  report["totals"] = view_member(view, "totals");
  report["settings"] = std::move(settings);
  report["profiles"] = view_member(view, "profiles");
  report["activeProfile"] = view_member(view, "activeProfile");
  report["update"] = view_member(view, "update");
  json::Value mods = json::Value::array();
  if (const json::Value* items = json::member(view, "mods"); items && items->is_array())
    for (const auto& item : *items) mods.push_back(mod_line(item));
  report["mods"] = std::move(mods);
  return report;
}

std::string report_file_name() {
  const auto t = platform::local_minute(std::chrono::system_clock::now());
  return fmt::format("Zelvora-report-{:04}{:02}{:02}-{:02}{:02}.zip", static_cast<int>(t.date.year()),
                     static_cast<unsigned>(t.date.month()), static_cast<unsigned>(t.date.day()), t.hour, t.minute);
}

// Writes the whole archive to `part`. A log's masked tail is made only when its entry is written
// and let go after it, so the report's memory stays one tail whatever the number of logs.
FsResult<void> write_report(const fs::path& part, const std::string& report_text, const fs::path& logs,
                            const PersonalData& who) {
  auto archive = importer::ZipWriter::create(part);
  if (!archive) return std::unexpected(archive.error());
  importer::ZipWriter& writer = **archive;
  if (auto r = writer.add_text("report.json", report_text); !r) return r;
  std::error_code ec;
  for (fs::directory_iterator it(logs, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code type_ec;
    if (!it->is_regular_file(type_ec) || type_ec) continue;
    const fs::path file = it->path();
    auto tail = [file, &who] { return scrub_user_paths(util::utf8_lossy(read_tail(file, kReportLogTail)), who); };
    if (auto r = writer.add_generated("logs/" + fsutil::file_name_string(file), tail); !r) return r;
  }
  return writer.close();
}

}  // namespace

PersonalData local_personal_data() {
  PersonalData who;
  who.profile = fsutil::path_string(platform::home_dir());
  who.users = platform::user_names();
  return who;
}

std::string scrub_user_paths(std::string_view text, const PersonalData& who) {
  std::string out(text);
  // A profile this short (a drive root) would hit unrelated text.
  if (who.profile.size() >= kMinProfile) {
    std::string slashed = who.profile;
    std::replace(slashed.begin(), slashed.end(), '\\', '/');
    // Its form inside a JSON string.
    std::string escaped = json::dump_compact(json::Value(who.profile));
    escaped = escaped.substr(1, escaped.size() - 2);
    for (const std::string& form : {who.profile, slashed, escaped}) util::replace_text(out, form, kProfileMask);
  }
  for (const auto& user : who.users)
    if (user.size() > 2) mask_word(out, user);
  mask_steam_ids(out, who.steam_ids);
  return out;
}

json::Value support_report(ControllerState& ctl) {
  PersonalData who = local_personal_data();
  {
    auto st = ctl.lock_state();
    for (const auto& entry : st->status.launchOptions) who.steam_ids.push_back(entry.user);
  }
  // The view builder takes and releases its own locks; the archive is written with none held.
  // The view as the scheduler builds it (the program's view action; tests put their own there).
  json::Value view = json::Value::object();
  if (auto build = ctl.deadline_actions().view_text) {
    if (auto parsed = json::parse(build(ctl))) view = std::move(*parsed);
  }
  const json::Value report = report_object(ctl, view, who);
  const std::string report_text =
      scrub_user_paths(report.dump(2, ' ', false, json::Value::error_handler_t::replace), who);

  const fs::path downloads = platform::downloads_dir();
  FsResult<fs::path> written =
      std::unexpected(fsutil::to_fs_error(std::make_error_code(std::errc::no_such_file_or_directory)));
  if (!downloads.empty()) {
    std::error_code ignored;
    fs::create_directories(downloads, ignored);
    const fs::path target = downloads / report_file_name();
    fs::path part = target;
    part += ".part";
    // A report is complete or absent: it gets its name only once it is whole.
    auto r = write_report(part, report_text, ctl.data_dir / "logs", who);
    if (r) {
      if (auto ec = fsutil::rename_with_retry(part, target)) r = std::unexpected(fsutil::to_fs_error(ec));
    }
    if (r) {
      written = target;
    } else {
      (void)fsutil::remove_path(part);
      written = std::unexpected(std::move(r.error()));
    }
  }

  json::Value answer = json::Value::object();
  if (!written) {
    emit_toast(ctl.host(), written.error().text, "error");
    answer["ok"] = false;
    answer["error"] = written.error().text;
    return answer;
  }
  emit_toast(ctl.host(), i18n::tr("Отчёт сохранён в «Загрузки»"), "success");
  answer["ok"] = true;
  answer["path"] = fsutil::path_string(*written);
  return answer;
}

}  // namespace zelv::controller
