/*
 * Tests the KeyValues reader. parse_keyvalues builds a tree of nodes that each hold either a
 * string value or a block of children. tokenize_keyvalues gives the tokens with their source
 * spans, and kv_get_string and kv_find_path look nodes up by key paths. show renders a block as
 * key=value and key{...} separated by spaces, so each parse case can state its expected tree as
 * one short string. The cases cover malformed input, which is recovered from rather than rejected.
 */
#include <gtest/gtest.h>

#include <type_traits>

#include <string>
#include <vector>

#include "core/keyvalues/keyvalues.hpp"

using namespace zelv::keyvalues;

namespace {

// A compact rendering of a tree: key=value, key{...}, children separated by spaces.
std::string show(const KvNode::Block& block) {
  std::string out;
  for (const auto& n : block) {
    if (!out.empty()) out += ' ';
    out += n.key;
    // string_value gives a pointer only for string nodes, and any other node is rendered as a
    // block through its children.
    if (const auto* s = n.string_value()) {
      out += '=';
      out += *s;
    } else {
      out += '{';
      out += show(*n.children());
      out += '}';
    }
  }
  return out;
}

// The root returned by parse_keyvalues is a block holding the top-level pairs, and that block is
// what gets rendered.
std::string parsed(std::string_view text) { return show(*parse_keyvalues(text).children()); }

}  // namespace

TEST(KeyValues, Parsing) {
  struct Case {
    const char* what;
    std::string text;
    std::string tree;
  };
  // Two traces. In "stray open inside a block" the second { is skipped and its } closes b. Then
  // c=2 lands at the top level, and the final } there ends the parse, so d=3 is lost. In the
  // conditional case the tag is a key like any other, so it takes "b" as its value and the lone
  // "2" is dropped.
  const Case cases[] = {
      {"duplicate keys kept in order", R"("a" "1" "a" "2")", "a=1 a=2"},
      {"nested", "\"Root\"\n{\n\t\"k\"\t\t\"v\"\n\t\"sub\" { \"x\" \"y\" }\n}\n", "Root{k=v sub{x=y}}"},
      {"top-level close ends the parse", R"("k" "v" } "x" "y")", "k=v"},
      {"lone key", R"("k")", ""},
      {"key before close", R"("k" })", ""},
      {"key before close in a block", R"("b" { "a" "1" "k" } "c" "2")", "b{a=1} c=2"},
      {"stray open at the top", R"({ "a" "b" } "c" "d")", "a=b"},
      {"stray open inside a block", R"("b" { { "a" "1" } "c" "2" } "d" "3")", "b{a=1} c=2"},
      {"unclosed block", R"("Block" { "a" "b")", "Block{a=b}"},
      {"unclosed nested blocks", R"("a" { "b" { "c" "d")", "a{b{c=d}}"},
      {"escaped backslashes", R"("path" "C:\\Games\\Steam")", "path=C:\\Games\\Steam"},
      {"unknown escape", R"("x" "a\qb")", "x=aqb"},
      {"escaped quote", R"("x" "say \"hi\"")", "x=say \"hi\""},
      {"newline and tab escapes", R"("x" "line\nnext\tend")", "x=line\nnext\tend"},
      {"raw line break in quotes", "\"x\" \"a\nb\"", "x=a\nb"},
      {"unterminated string", R"("x" "abc)", "x=abc"},
      {"backslash ending the text", "\"x\" \"abc\\", "x=abc\\"},
      {"bare words", "key value", "key=value"},
      {"bare word before a block", R"(key{"a" "b"})", "key{a=b}"},
      {"bare word ends at a quote", R"(key"v")", "key=v"},
      {"comment to the line end", "\"a\" \"b\" // comment \"c\" \"d\"\n\"e\" \"f\"", "a=b e=f"},
      {"comment at the end", R"("a" "b" // "c" "d")", "a=b"},
      {"slashes inside quotes", R"("a" "x//y")", "a=x//y"},
      {"slashes inside a bare word", "a x//y", "a=x//y"},
      {"single slash starts a word", "a /b", "a=/b"},
      {"conditional tags are plain text", R"("a" "1" [$WIN32] "b" "2")", "a=1 [$WIN32]=b"},
      {"hash words pair like others", "#base \"file.vdf\"", "#base=file.vdf"},
      {"vertical tab and no-break space", "\"a\"\v\"b\"\xC2\xA0\"c\"\xE3\x80\x80\"d\"", "a=b c=d"},
      {"other Unicode spaces",
       "a\xE2\x80\x82"
       "b\xE2\x80\xA8"
       "c\xC2\x85"
       "d",
       "a=b c=d"},
      {"zero-width space is not white space",
       "a\xE2\x80\x8B"
       "b c",
       "a\xE2\x80\x8B"
       "b=c"},
      {"empty text", "", ""},
      {"empty key and value", R"("" "")", "="},
  };
  // Each case's name is printed on failure.
  for (const auto& c : cases) EXPECT_EQ(parsed(c.text), c.tree) << c.what;
}

TEST(KeyValues, TokenSpans) {
  // Five tokens: a quoted key, an open brace, a bare word, a quoted value with an escaped quote,
  // and a close brace.
  const std::string text = "\"k\" {x \"v\\\"\"}";
  auto t = tokenize_keyvalues(text);
  ASSERT_EQ(t.size(), 5u);
  EXPECT_EQ(t[0].text, "k");
  // start and end are byte offsets into the source, with end exclusive. A quoted token's span
  // includes its quotes, while text holds the unquoted content.
  EXPECT_EQ(text.substr(t[0].start, t[0].end - t[0].start), "\"k\"");
  EXPECT_EQ(t[1].kind, KvToken::Kind::Open);
  EXPECT_EQ(t[2].text, "x");
  // The bare word x starts at offset 5, after the brace at 4, so its span ends at 6, where the
  // space follows.
  EXPECT_EQ(t[2].end, 6u);
  EXPECT_EQ(t[3].text, "v\"");
  // The span covers the escape as written, while text holds the unescaped quote.
  EXPECT_EQ(text.substr(t[3].start, t[3].end - t[3].start), "\"v\\\"\"");
  EXPECT_EQ(t[4].kind, KvToken::Kind::Close);
  auto open = tokenize_keyvalues("\"abc");
  ASSERT_EQ(open.size(), 1u);
  // An unterminated quoted token still gets a span, ending at the end of the text, offset 4.
  EXPECT_EQ(open[0].end, 4u);
}

TEST(KeyValues, Lookups) {
  // Key matching ignores case, also for the Cyrillic keys. When several siblings match, the last
  // one is taken, so "A" "1" "a" "2" gives 2.
  const KvNode root = parse_keyvalues(R"(
    "libraryfolders"
    {
      "0" { "path" "/old" }
      "0" { "path" "/games/Steam" "apps" { "570" "123" } }
      "Contentstatsid" "1"
    }
    "ПУТЬ" { "ключ" "значение" }
    "A" "1" "a" "2"
  )");
  EXPECT_EQ(kv_get_string(root, {"LibraryFolders", "0", "PATH"}), "/games/Steam");  // the last "0" wins
  EXPECT_EQ(kv_get_string(root, {"a"}), "2");
  EXPECT_EQ(kv_get_string(root, {"путь", "КЛЮЧ"}), "значение");
  EXPECT_EQ(kv_get_string(root, {"libraryfolders", "0", "apps"}), std::nullopt);  // a block
  EXPECT_EQ(kv_get_string(root, {"libraryfolders", "missing"}), std::nullopt);
  EXPECT_EQ(kv_find_path(root, {"a", "x"}), nullptr);  // a string node on the way
  const KvNode* apps = kv_find_path(root, {"libraryfolders", "0", "apps"});
  ASSERT_NE(apps, nullptr);
  EXPECT_TRUE(apps->is_block());
  const std::vector<std::string> keys = {"libraryfolders", "contentstatsid"};
  // The key path may also be a vector of strings, passed as a span.
  EXPECT_EQ(kv_get_string(root, keys), "1");
  // An empty path names the root node itself.
  EXPECT_EQ(kv_find_path(root, std::span<const std::string>{}), &root);
}

TEST(KeyValues, DeepNestingNeitherFailsNorOverflows) {
  // Checked at compile time, so the test cannot build while KvNode is copyable.
  static_assert(!std::is_copy_constructible_v<KvNode>, "a deep tree must never be copied recursively");
  std::string text;
  // 200000 nested blocks, none of them closed, end with one pair. Since unclosed blocks are kept,
  // the innermost block holds a=b.
  for (int i = 0; i < 200000; ++i) text += "k{";
  text += "\"a\" \"b\"";
  KvNode root = parse_keyvalues(text);
  const KvNode* n = &root;
  int depth = 0;
  // Walks down through each node's last child while it is a block, counting one level per step;
  // for 200000 k{ the count is exactly 200000.
  while (n->children() && !n->children()->empty() && n->children()->back().is_block()) {
    n = &n->children()->back();
    ++depth;
  }
  EXPECT_EQ(depth, 200000);
  EXPECT_EQ(show(*n->children()), "a=b");
}
