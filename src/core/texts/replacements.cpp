/*
 * Builds replacement copies of the game's text files from the user's items.
 * build_replacement_files groups the items by kind and reads each kind's game text once. It hands
 * each group to replace_values, which splices escaped item values into the matching lines and
 * collects the keys that matched nothing into one missing list. replacement_build_key hashes the
 * same inputs plus a signature into one key.
 */
#include "core/util/digest.hpp"
#include "core/texts/replacements.hpp"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "core/json/json.hpp"
#include "core/texts/escape.hpp"
#include "core/texts/game_texts.hpp"
#include "core/texts/items.hpp"
#include "core/texts/kv_lines.hpp"

namespace zelv::texts {
namespace {}  // namespace

ReplacedText replace_values(std::string_view text, std::span<const library::TextItem* const> items) {
  std::unordered_map<std::string_view, const library::TextItem*> by_key;
  // insert_or_assign makes the later of two items with one key win; the map holds views of the
  // items' keys, so the items must outlive it.
  for (const library::TextItem* item : items) by_key.insert_or_assign(item->key, item);

  ReplacedText out;
  out.text.reserve(text.size() + 256);
  std::unordered_set<std::string_view> replaced;
  std::size_t pos = 0;
  for_each_kv_line(text, [&](const TextLine& line) {
    auto it = by_key.find(line.key);
    // Only the first line with a key is replaced; a later line with the same key is copied
    // unchanged along with the text around it.
    if (it == by_key.end() || replaced.contains(line.key)) return;
    // Copies the bytes between the end of the last replaced value and this value's start, e.g. pos
    // 10 and valueStart 25 copy bytes 10 to 24.
    out.text.append(text.substr(pos, line.valueStart - pos));
    out.text += escape_value(it->second->value);
    replaced.insert(it->first);
    pos = line.valueEnd;
  });
  // With no match, pos is still 0 and the whole text is copied.
  out.text.append(text.substr(pos));
  // Checked once per item, so an unmatched key shared by two items is listed twice.
  for (const library::TextItem* item : items)
    if (!replaced.contains(item->key)) out.missing.push_back(item->key);
  return out;
}

fsutil::FsResult<ReplacementFiles> build_replacement_files(const std::filesystem::path& game_dir,
                                                           std::span<const library::TextItem> items,
                                                           std::string_view text_language,
                                                           std::string_view file_language) {
  // Groups by kind in order of first occurrence.
  std::vector<std::pair<std::string_view, std::vector<const library::TextItem*>>> groups;
  for (const library::TextItem& item : items) {
    if (!is_text_kind(item.kind)) continue;
    // A linear search keeps groups in first-occurrence order, which fixes the order of the files
    // and of the missing keys.
    auto g = std::find_if(groups.begin(), groups.end(), [&](const auto& p) { return p.first == item.kind; });
    if (g == groups.end()) {
      groups.push_back({item.kind, {}});
      g = groups.end() - 1;
    }
    g->second.push_back(&item);
  }
  ReplacementFiles out;
  if (groups.empty()) return out;

  std::vector<std::string_view> kinds;
  for (const auto& g : groups) kinds.push_back(g.first);
  auto texts = read_game_texts(game_dir, text_language, kinds);
  if (!texts) return std::unexpected(texts.error());

  for (const auto& [kind, group] : groups) {
    auto t = texts->find(kind);
    if (t == texts->end()) {
      for (const library::TextItem* item : group) out.missing.push_back(item->key);
      continue;
    }
    ReplacedText r = replace_values(t->second, group);
    out.missing.insert(out.missing.end(), r.missing.begin(), r.missing.end());
    out.files.push_back({localization_path(kind, file_language), std::move(r.text), std::nullopt});
  }
  return out;
}

std::string replacement_build_key(std::span<const library::TextItem> items, std::string_view text_language,
                                  std::string_view file_language, std::string_view sig) {
  json::Value all = json::Value::array();
  all.push_back(items_to_json(items));
  all.push_back(std::string(text_language));
  all.push_back(std::string(file_language));
  all.push_back(std::string(sig));
  // Item order and content, both languages and sig all feed the one hashed array.
  return util::sha1_hex(json::dump_compact(all));
}

}  // namespace zelv::texts
