/*
 * Turns KeyValues text into a KvNode tree in two stages: tokenize_keyvalues cuts the text into
 * braces and strings, and walk_keyvalues pairs those tokens into keys, values and blocks and
 * reports them to a KvSink. TreeSink, used by parse_keyvalues, appends each reported entry to the
 * innermost open block. Lookups then descend the finished tree one key at a time, comparing
 * lower-cased keys. KvNode's destructor takes subtrees apart on a heap work list rather than by
 * recursion.
 */
#include "core/keyvalues/keyvalues.hpp"

#include <algorithm>

#include "core/util/unicode.hpp"
#include "core/util/unicode_case.hpp"

namespace zelv::keyvalues {
namespace {

// The step arrives already lower-cased, so only the child's key is lowered here, once for each
// child compared.
bool keys_equal(std::string_view lowered_step, std::string_view key) { return util::to_lower(key) == lowered_step; }

template <class Keys>
const KvNode* find_path(const KvNode& node, const Keys& keys) {
  const KvNode* cur = &node;
  for (const auto& step : keys) {
    const KvNode::Block* kids = cur->children();
    if (!kids) return nullptr;
    // The step is lowered once per level rather than once per child compared.
    const std::string want = util::to_lower(step);
    // Searching from the back makes the last of several equal keys win: children "A"=1 then "a"=2
    // answer 2 for the step "A".
    auto it = std::find_if(kids->rbegin(), kids->rend(), [&](const KvNode& k) { return keys_equal(want, k.key); });
    if (it == kids->rend()) return nullptr;
    cur = &*it;
  }
  return cur;
}

template <class Keys>
std::optional<std::string> get_string(const KvNode& node, const Keys& keys) {
  const KvNode* n = find_path(node, keys);
  // A missing node and a block node both give none; a string node, even an empty one, gives a copy
  // of its text.
  if (!n || !n->string_value()) return std::nullopt;
  return *n->string_value();
}

}  // namespace

KvNode::KvNode() = default;
KvNode::KvNode(std::string k, std::string v) : key(std::move(k)), value(std::move(v)) {}
KvNode::KvNode(std::string k, Block b) : key(std::move(k)), value(std::move(b)) {}
KvNode::KvNode(KvNode&&) noexcept = default;
KvNode& KvNode::operator=(KvNode&&) noexcept = default;

KvNode::~KvNode() {
  Block* kids = children();
  // A string node or an empty block has nothing to flatten, so the ordinary member destruction is
  // already shallow.
  if (!kids || kids->empty()) return;
  // Flatten the subtree into a work list, so every node is destroyed with an empty block.
  Block work = std::move(*kids);
  while (!work.empty()) {
    // Moving the node out before popping lets its own destructor run at the end of this pass,
    // after its block has been emptied, so that destructor returns at once instead of descending.
    KvNode n = std::move(work.back());
    work.pop_back();
    if (Block* sub = n.children()) {
      for (KvNode& k : *sub) work.push_back(std::move(k));
      sub->clear();
    }
  }
}

std::vector<KvToken> tokenize_keyvalues(std::string_view text) {
  std::vector<KvToken> out;
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n) {
    const util::DecodedCodePoint d = util::decode_utf8(text.substr(i));
    const char32_t c = d.value;
    if (util::is_unicode_space(c)) {
      i += d.size;
    } else if (c == '/' && i + 1 < n && text[i + 1] == '/') {
      // A comment runs to the line feed, which is then skipped as white space.
      std::size_t lf = text.find('\n', i);
      i = lf == std::string_view::npos ? n : lf;
    } else if (c == '{' || c == '}') {
      out.push_back({c == '{' ? KvToken::Kind::Open : KvToken::Kind::Close, {}, i, i + 1});
      ++i;
    } else if (c == '"') {
      // end starts at the text's end, so an unclosed quote spans to the end of the input and takes
      // every byte after it.
      KvToken t{KvToken::Kind::Text, {}, i, n};
      std::size_t j = i + 1;
      while (j < n) {
        char ch = text[j];
        if (ch == '"') {
          ++j;
          break;
        }
        if (ch == '\\') {
          if (j + 1 == n) {  // a backslash that ends the text stays
            t.text.push_back('\\');
            ++j;
            continue;
          }
          char esc = text[j + 1];
          // Only n and t are translated: "a\"b" yields a"b and "c\\d" yields c\d.
          t.text.push_back(esc == 'n' ? '\n' : esc == 't' ? '\t' : esc);
          j += 2;
          continue;
        }
        t.text.push_back(ch);
        ++j;
      }
      t.end = j;
      out.push_back(std::move(t));
      i = j;
    } else {
      // A bare word stops only at white space, a quote or a brace, so abc//x is one word; a
      // comment is recognised only where a token would start.
      std::size_t j = i;
      while (j < n) {
        const util::DecodedCodePoint e = util::decode_utf8(text.substr(j));
        if (util::is_unicode_space(e.value) || e.value == '"' || e.value == '{' || e.value == '}') break;
        j += e.size;
      }
      out.push_back({KvToken::Kind::Text, std::string(text.substr(i, j - i)), i, j});
      i = j;
    }
  }
  return out;
}

bool walk_keyvalues(std::vector<KvToken>& tokens, KvSink& sink) {
  std::size_t depth = 0;
  const std::size_t n = tokens.size();
  // depth counts only blocks opened by keys, so the "}" matching a stray "{" closes the enclosing
  // block: in a { { b c } d e } the first "}" closes a's block, d e lands at the top level and the
  // last "}" ends the walk.
  for (std::size_t i = 0; i < n;) {
    KvToken& t = tokens[i];
    if (t.kind == KvToken::Kind::Open) {  // a stray "{": its contents join the current block
      ++i;
      continue;
    }
    if (t.kind == KvToken::Kind::Close) {
      // The sink hears every "}", the one that ends the walk included.
      sink.close_block(t);
      ++i;
      if (depth == 0) return true;  // at the top level a "}" ends the walk
      --depth;
      continue;
    }
    if (i + 1 == n) break;  // a key without a value at the end is dropped
    KvToken& next = tokens[i + 1];
    if (next.kind == KvToken::Kind::Close) {  // the key is dropped; the "}" then ends the block
      ++i;
      continue;
    }
    if (next.kind == KvToken::Kind::Text) {
      sink.value(t, next);
    } else {
      // The key is followed by "{", so the step of two skips the brace as well: a { b c } gives
      // open_block(a), value(b, c), close_block.
      sink.open_block(t);
      ++depth;
    }
    i += 2;
  }
  return false;
}

namespace {

// Builds the tree. Only the innermost open block grows, so pointers to the outer ones (held inside
// their parents' last elements) stay valid.
class TreeSink final : public KvSink {
 public:
  // The root's block is the bottom of the stack and close_block never pops it, so open_ is never
  // empty.
  explicit TreeSink(KvNode& root) : open_{root.children()} {}
  void value(KvToken& key, KvToken& value) override {
    open_.back()->emplace_back(std::move(key.text), std::move(value.text));
  }
  void open_block(KvToken& key) override {
    KvNode::Block* block = open_.back();
    block->emplace_back(std::move(key.text), KvNode::Block{});
    open_.push_back(block->back().children());
  }
  void close_block(const KvToken&) override {
    if (open_.size() > 1) open_.pop_back();
  }

 private:
  std::vector<KvNode::Block*> open_;
};

}  // namespace

KvNode parse_keyvalues(std::string_view text) {
  std::vector<KvToken> tokens = tokenize_keyvalues(text);
  // The result of the walk is not needed: blocks still open at the end stay attached where they
  // were built, which is how the text's end closes them.
  KvNode root(std::string(), KvNode::Block{});
  TreeSink sink(root);
  walk_keyvalues(tokens, sink);
  return root;
}

// All these overloads share the templates above; they differ only in how the caller holds the
// path.
const KvNode* kv_find_path(const KvNode& node, std::span<const std::string> keys) { return find_path(node, keys); }
const KvNode* kv_find_path(const KvNode& node, std::span<const std::string_view> keys) { return find_path(node, keys); }
const KvNode* kv_find_path(const KvNode& node, std::initializer_list<std::string_view> keys) {
  return find_path(node, keys);
}
std::optional<std::string> kv_get_string(const KvNode& node, std::span<const std::string> keys) {
  return get_string(node, keys);
}
std::optional<std::string> kv_get_string(const KvNode& node, std::span<const std::string_view> keys) {
  return get_string(node, keys);
}
std::optional<std::string> kv_get_string(const KvNode& node, std::initializer_list<std::string_view> keys) {
  return get_string(node, keys);
}

}  // namespace zelv::keyvalues
