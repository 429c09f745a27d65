/*
 * Walks one root depth-first for the scanner, filling the context's vectors with VPK files or sets
 * and with zip archives to inspect later. It also supplies the data-folder checks and the set
 * helpers that scanner.cpp uses. Folders are compared as lower-cased, absolute, normalized text.
 * One entry counter shared across the recursion caps the work per root.
 */
#include <re2/re2.h>

#include <system_error>

#include "core/fsutil/fsutil.hpp"
#include "core/scanner/scanner.hpp"
#include "core/util/unicode_case.hpp"
#include "core/util/utf8.hpp"
#include "core/vpk/directory.hpp"

namespace zelv::scanner {
namespace fs = std::filesystem;

namespace {

// Hidden entries, node_modules and $RECYCLE.BIN (exact case) are neither entered nor offered.
bool skipped_name(std::string_view name) {
  return name.starts_with('.') || name == "node_modules" || name == "$RECYCLE.BIN";
}

// The lower-cased absolute text of a path, without a trailing separator: the form in which a
// folder is compared with the data folder.
std::string folder_key(const fs::path& path) {
  std::error_code ec;
  // If absolute fails, the given path is used instead. Normalizing makes "a/./b" and "a/b" one
  // key.
  fs::path abs = fs::absolute(path, ec);
  std::string text = util::to_lower(fsutil::path_string((ec ? path : abs).lexically_normal()));
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

}  // namespace

// An empty data folder gives the empty key, which matches nothing.
std::string data_dir_key(const fs::path& data_dir) { return data_dir.empty() ? std::string() : folder_key(data_dir); }

bool inside_data_dir(const fs::path& path, std::string_view data_key) {
  if (data_key.empty()) return false;
  const std::string key = folder_key(path);
  if (key == data_key) return true;
  // Component-wise: a sibling that merely begins with the data folder's name is not inside it.
  std::string prefix(data_key);
  // Example: with key "/d/zelv", "/d/zelv/mods" is inside, but "/d/zelvish" is not.
  if (prefix.back() != '/') prefix += '/';
  return key.starts_with(prefix);
}

std::vector<std::string> sibling_parts(const fs::path& folder, std::string_view dir_name) {
  std::vector<std::string> out;
  const std::string name = util::utf8_lossy(dir_name);
  // Both callers pass only names ending in "_dir.vpk" (any case), so the last 8 bytes are cut
  // without being checked.
  if (name.size() < 8) return out;
  const std::string base = name.substr(0, name.size() - 8);  // without "_dir.vpk", any case
  // QuoteMeta makes dots and brackets in the base literal. For "Pack_dir.vpk", both "pack_000.vpk"
  // and "Pack_012.VPK" match.
  const RE2 part("(?i)^" + RE2::QuoteMeta(base) + "_\\d{3}\\.vpk$");
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::string native = it->path().filename().native();
    if (RE2::PartialMatch(util::utf8_lossy(native), part)) out.push_back(std::move(native));
  }
  return out;
}

std::uint64_t total_size(const fs::path& folder, std::span<const std::string> names) {
  std::uint64_t total = 0;
  for (const auto& name : names) {
    std::error_code ec;
    // An unreadable file adds nothing instead of failing the sum.
    const std::uintmax_t size = fs::file_size(folder / name, ec);
    if (!ec) total += size;
  }
  return total;
}

void walk(const fs::path& folder, int depth, std::uint64_t& counter, WalkContext& context) {
  // depth counts the remaining levels. A root called with kWalkDepth lists itself and three levels
  // below, and a call with -1 returns.
  if (depth < 0 || counter > kMaxEntriesPerRoot) return;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return;
  // An error while advancing ends this folder's listing, and entries already handled stay.
  for (fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) return;
    std::error_code sec;
    const fs::file_status own = it->symlink_status(sec);
    if (sec) continue;  // unreadable entries are not counted
    // The counter is shared by reference, so hitting the limit deep down also stops each parent at
    // its next entry.
    if (++counter > kMaxEntriesPerRoot) return;
    const fs::path& path = it->path();
    const std::string native = path.filename().native();
    const std::string name = util::utf8_lossy(native);
    // Skipped names still count toward the limit, because the counter runs first.
    if (skipped_name(name)) continue;
    if (fs::is_directory(own)) {
      // The program's own folders are never offered back to it.
      if (inside_data_dir(path, context.data_dir_key)) continue;
      walk(path, depth - 1, counter, context);
      continue;
    }
    if (!fs::is_regular_file(own)) continue;  // links, pipes, devices
    // Archive parts (_NNN.vpk) go with their set, never alone.
    if (RE2::PartialMatch(name, *context.part_pattern)) continue;
    const std::string lower = util::to_lower(name);
    if (lower.ends_with(".vpk")) {
      if (!vpk::is_vpk_file(path)) continue;
      fs::path parent = path.parent_path();
      // A bare file name has an empty parent, and "." keeps the part and size lookups in the
      // current folder.
      if (parent.empty()) parent = ".";
      Candidate c;
      c.path = path;
      c.name = name;
      c.where = context.label;
      c.kind = "vpk";
      c.files.push_back(native);
      // Only a "_dir.vpk" file has parts; any other .vpk stands alone.
      if (lower.ends_with("_dir.vpk"))
        for (auto& part : sibling_parts(parent, native)) c.files.push_back(std::move(part));
      c.size = total_size(parent, c.files);
      context.vpks->push_back(std::move(c));
    } else if (lower.ends_with(".zip")) {
      // Zips are only recorded here; they are opened after all roots are walked.
      context.zips->push_back(FoundZip{path, name, context.label});
    }
  }
}

}  // namespace zelv::scanner
