/*
 * Fetches the game's news list from a Steam API base and turns each raw item into a flat JSON
 * object for the page. The base can be overridden through the environment. fetch_news reads
 * appnews.newsitems and hands each element to parse_news_item with the shared patch pattern.
 * parse_news_item copies and checks the fields, picks an image through find_image and gets plain
 * text from clean_text. Every pattern is compiled once into a function-local static, and a pattern
 * that fails to compile throws std::logic_error at its first use.
 */
#include "core/news/news.hpp"

#include <cstdlib>
#include <memory>
#include <stdexcept>

#include <re2/re2.h>

#include "core/net/client.hpp"
#include "core/util/replace.hpp"
#include "core/util/unicode.hpp"
#include "core/util/utf8.hpp"
#include "i18n/i18n.hpp"

namespace zelv::news {
namespace {

// RE2's \s and \d are ASCII only; the news rules mean any Unicode white space and digit.
#define WS "\\t-\\r\\x{85}\\p{Z}"
#define DIGIT "\\p{Nd}"

// Error logging is off, and a compile failure becomes std::logic_error carrying RE2's message, so
// a broken pattern cannot silently match nothing.
std::unique_ptr<RE2> compile(std::string_view source) {
  RE2::Options options;
  options.set_log_errors(false);
  auto re = std::make_unique<RE2>(source, options);
  if (!re->ok()) throw std::logic_error("news pattern: " + re->error());
  return re;
}

struct Rule {
  std::unique_ptr<RE2> re;
  std::string replacement;  // RE2's rewrite form: \1 for the first group
};

const std::vector<Rule>& bbcode_rules() {
  static const std::vector<Rule> rules = [] {
    std::vector<Rule> r;
    r.push_back({compile("(?i)\\[img[^\\]]*\\]|\\[/img\\]"), ""});
    r.push_back({compile("\\{STEAM_CLAN(?:_LOC)?_IMAGE\\}[^" WS "\\[\\]\"]*"), ""});
    r.push_back({compile("(?i)\\[url=[^\\]]*\\]([^\\[]*)\\[/url\\]"), "\\1"});
    return r;
  }();
  return rules;
}

// Group 1 captures the slash, but the tag pass uses only the whole match.
const RE2& bbcode_tag_regex() {
  static const auto re = compile("(?i)\\[(/?)(h" DIGIT
                                 "|p|list|olist|\\*|b|i|u|url[^\\]]*|img|previewyoutube[^\\]]*|"
                                 "table|tr|td|th|quote|code|hr)\\]");
  return *re;
}

// The pattern is anchored at the tag's start. Only list items, closing paragraphs and headings,
// hr, and closing lists and rows end a line; opening [p] or [h1] add nothing.
const RE2& bbcode_break_regex() {
  static const auto re = compile("(?i)^\\[(\\*|/p|/h" DIGIT "|hr|/list|/olist|/tr)");
  return *re;
}

// Every match replaced by `rewrite` (RE2 rewrite syntax); the text unchanged without a match.
void replace_all(std::string& text, const RE2& re, std::string_view rewrite) { RE2::GlobalReplace(&text, re, rewrite); }

// Gives an empty string for a non-object, a missing key or a non-string value, so callers need not
// check the shape.
std::string string_member(const json::Value& item, std::string_view key) {
  if (!item.is_object()) return {};
  auto it = item.find(key);
  return it != item.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The image is chosen by priority, not by position. A clan placeholder wins and is joined to
// kClanImageBase, then an [img] tag, then an HTML img src; the last two must be http or https.
// Null when nothing matches.
json::Value find_image(const std::string& contents) {
  std::string path;
  static const auto clan = compile("\\{STEAM_CLAN(?:_LOC)?_IMAGE\\}/([^" WS "\\[\\]\"]+)");
  if (RE2::PartialMatch(contents, *clan, &path)) return std::string(kClanImageBase) + path;
  static const auto bb = compile("(?i)\\[img\\](https?://[^\\[]+)\\[/img\\]");
  if (RE2::PartialMatch(contents, *bb, &path)) return path;
  static const auto html = compile("(?i)<img[^>]+src=\"(https?://[^\"]+)\"");
  if (RE2::PartialMatch(contents, *html, &path)) return path;
  return nullptr;
}

}  // namespace

// An empty variable counts as unset, so the public base is used.
std::string api_base() {
  const char* v = std::getenv("ZELV_STEAM_API_BASE");
  return v && *v ? std::string(v) : std::string(kSteamApiBase);
}

const RE2& patch_pattern() {
  static const auto re = compile("(?i)patch|update|обновлен|gameplay");
  return *re;
}

// The order matters. Entities are decoded only after HTML tags are stripped, so an encoded
// "&lt;b&gt;" survives as text rather than being removed as a tag. White space is collapsed last.
std::string clean_text(std::string_view contents) {
  std::string text(contents);
  for (const Rule& r : bbcode_rules()) replace_all(text, *r.re, r.replacement);

  // Tags: a line break for the ones that end a block, nothing for the others.
  {
    const RE2& tag = bbcode_tag_regex();
    const re2::StringPiece input(text);
    re2::StringPiece whole;
    std::string out;
    std::size_t pos = 0;
    // The replacement depends on which tag matched, so the scan is done by hand instead of with
    // GlobalReplace. Match searches from pos in the unchanged text, so offsets stay valid.
    while (pos < text.size() && tag.Match(input, pos, text.size(), RE2::UNANCHORED, &whole, 1)) {
      // The match's offset is taken from the StringPiece's pointer into the same buffer.
      const std::size_t at = static_cast<std::size_t>(whole.data() - text.data());
      out.append(text, pos, at - pos);
      // Example: "[list][*]a[*]b[/list]" gives "\na\nb\n". [list] vanishes, while each [*] and
      // [/list] becomes a line break.
      if (RE2::PartialMatch(whole, bbcode_break_regex())) out += '\n';
      pos = at + whole.size();
    }
    // Appends the tail after the last match, or the whole text when nothing matched.
    out.append(text, pos);
    text = std::move(out);
  }

  // Line-ending HTML elements become newlines before the generic strip removes all other tags.
  static const auto breaks = compile("(?i)<br[" WS "]*/?>|</p>|</li>|</h" DIGIT ">");
  replace_all(text, *breaks, "\n");
  // Only the bare <li> gets a bullet; an <li> with attributes is just stripped.
  static const auto li = compile("(?i)<li>");
  replace_all(text, *li, "• ");
  static const auto tags = compile("<[^>]+>");
  replace_all(text, *tags, "");
  util::replace_text(text, "&nbsp;", " ");
  util::replace_text(text, "&amp;", "&");
  util::replace_text(text, "&lt;", "<");
  util::replace_text(text, "&gt;", ">");
  util::replace_text(text, "&quot;", "\"");
  util::replace_text(text, "&#39;", "'");
  // Only spaces and tabs collapse, so the newlines built above survive.
  static const auto spaces = compile("[ \\t]+");
  replace_all(text, *spaces, " ");
  // Three or more newlines, with any white space between them, shrink to one blank line. Two
  // newlines are left alone.
  static const auto blank = compile("\\n[" WS "]*\\n[" WS "]*\\n+");
  replace_all(text, *blank, "\n\n");
  // The text is trimmed before it is cut, so leading white space does not use up the kMaxTextChars
  // budget.
  return std::string(util::utf8_prefix(util::trim_space(text), kMaxTextChars));
}

// All nine members are emitted in a fixed order. Defaults fill in whatever is missing or
// malformed: empty strings, date 0, source "Steam" and false flags.
json::Value parse_news_item(const RE2& patch, const json::Value& item) {
  json::Value out = json::Value::object();
  json::Value id = "";
  if (item.is_object())
    if (auto it = item.find("gid"); it != item.end()) id = it->is_string() ? *it : json::Value(json::dump_compact(*it));
  json::append_member(out, "id", std::move(id));
  const std::string title = string_member(item, "title");
  json::append_member(out, "title", title);
  // Only an https address is kept: the page opens it in the user's browser.
  std::string url = string_member(item, "url");
  if (!url.starts_with("https://")) url.clear();
  json::append_member(out, "url", url);
  std::int64_t date = 0;
  if (item.is_object())
    if (auto it = item.find("date"); it != item.end()) {
      auto seconds = json::get_int<std::int64_t>(*it);
      // Steam's seconds become milliseconds, so 12 gives 12000. A non-integer value, or a product
      // that overflows int64, gives 0.
      if (!seconds || __builtin_mul_overflow(*seconds, std::int64_t{1000}, &date)) date = 0;
    }
  json::append_member(out, "date", date);
  // Fallback chain: feed label, then author, then "Steam".
  std::string source = string_member(item, "feedlabel");
  if (source.empty()) source = string_member(item, "author");
  if (source.empty()) source = "Steam";
  json::append_member(out, "source", source);
  const std::string feed = string_member(item, "feedname");
  // These are substring tests, so any feed name containing either marker counts as official.
  json::append_member(out, "official",
                      feed.find("steam_community_announcements") != std::string::npos ||
                          feed.find("steam_updates") != std::string::npos);
  // String tags are joined with single spaces, and other entries are skipped.
  std::string tags;
  if (item.is_object())
    if (auto it = item.find("tags"); it != item.end() && it->is_array())
      for (const json::Value& t : *it)
        if (t.is_string()) tags += (tags.empty() ? "" : " ") + t.get<std::string>();
  // Title and tags are tested together, so a patch tag marks an item even when its title is plain.
  json::append_member(out, "patch", RE2::PartialMatch(title + " " + tags, patch));
  const std::string contents = string_member(item, "contents");
  // The image comes from the raw contents, because clean_text removes image tags.
  json::append_member(out, "image", find_image(contents));
  json::append_member(out, "text", clean_text(contents));
  return out;
}

std::expected<std::vector<json::Value>, std::string> fetch_news() {
  net::RequestOptions options;
  options.max_body = kMaxNewsBody;
  const std::string base = api_base();
  // HTTPS is enforced only for the public base, so an environment override may use plain http.
  options.https_only = base == kSteamApiBase;
  auto doc = net::get_json(base + std::string(kNewsPath), options);
  if (!doc) return std::unexpected(i18n::tr("Steam ответил ошибкой {0}", {doc.error().text}));
  std::vector<json::Value> items;
  const json::Value* list = nullptr;
  if (doc->is_object())
    if (auto app = doc->find("appnews"); app != doc->end() && app->is_object())
      if (auto it = app->find("newsitems"); it != app->end()) list = &*it;
  // A reply of the wrong shape gives an empty list, not an error.
  if (!list || !list->is_array()) return items;
  const RE2& patch = patch_pattern();
  items.reserve(list->size());
  for (const json::Value& item : *list) items.push_back(parse_news_item(patch, item));
  return items;
}

}  // namespace zelv::news
