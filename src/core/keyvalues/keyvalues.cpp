#include "core/keyvalues/keyvalues.hpp"

#include <algorithm>

#include "core/util/unicode_case.hpp"

namespace zelv::keyvalues {
namespace {

// Decodes the code point at `i` and its length; an invalid byte stands alone (never white space).
std::uint32_t code_point_at(std::string_view s, std::size_t i, std::size_t& len) {
  auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
  unsigned char c = b(0);
  len = 1;
  if (c < 0x80) return c;
  std::size_t n = c >= 0xF8 ? 0 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
  if (n == 0 || i + n > s.size()) return 0xFFFFFFFF;
  std::uint32_t cp = c & (0x7F >> n);
  for (std::size_t k = 1; k < n; ++k) {
    if ((b(k) & 0xC0) != 0x80) return 0xFFFFFFFF;
    cp = (cp << 6) | (b(k) & 0x3F);
  }
  static constexpr std::uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kMin[n] || cp > 0x10FFFF) return 0xFFFFFFFF;  // overlong forms are not characters
  len = n;
  return cp;
}

// The Unicode White_Space property.
bool is_space(std::uint32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

bool keys_equal(std::string_view lowered_step, std::string_view key) { return util::to_lower(key) == lowered_step; }

template <class Keys>
const KvNode* find_path(const KvNode& node, const Keys& keys) {
  const KvNode* cur = &node;
  for (const auto& step : keys) {
    const KvNode::Block* kids = cur->children();
    if (!kids) return nullptr;
    const std::string want = util::to_lower(step);
    auto it = std::find_if(kids->rbegin(), kids->rend(), [&](const KvNode& k) { return keys_equal(want, k.key); });
    if (it == kids->rend()) return nullptr;
    cur = &*it;
  }
  return cur;
}

template <class Keys>
std::optional<std::string> get_string(const KvNode& node, const Keys& keys) {
  const KvNode* n = find_path(node, keys);
  if (!n || !n->string_value()) return std::nullopt;
  return *n->string_value();
}

}  // namespace

KvNode::KvNode() = default;
KvNode::KvNode(std::string k, std::string v) : key(std::move(k)), value(std::move(v)) {}
KvNode::KvNode(std::string k, Block b) : key(std::move(k)), value(std::move(b)) {}
KvNode::KvNode(const KvNode&) = default;
KvNode::KvNode(KvNode&&) noexcept = default;
KvNode& KvNode::operator=(const KvNode&) = default;
KvNode& KvNode::operator=(KvNode&&) noexcept = default;

KvNode::~KvNode() {
  Block* kids = children();
  if (!kids || kids->empty()) return;
  // Flatten the subtree into a work list, so every node is destroyed with an empty block.
  Block work = std::move(*kids);
  while (!work.empty()) {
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
    std::size_t len;
    const std::uint32_t c = code_point_at(text, i, len);
    if (is_space(c)) {
      i += len;
    } else if (c == '/' && i + 1 < n && text[i + 1] == '/') {
      // A comment runs to the line feed, which is then skipped as white space.
      std::size_t lf = text.find('\n', i);
      i = lf == std::string_view::npos ? n : lf;
    } else if (c == '{' || c == '}') {
      out.push_back({c == '{' ? KvToken::Kind::Open : KvToken::Kind::Close, {}, i, i + 1});
      ++i;
    } else if (c == '"') {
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
      std::size_t j = i;
      while (j < n) {
        std::size_t l;
        std::uint32_t d = code_point_at(text, j, l);
        if (is_space(d) || d == '"' || d == '{' || d == '}') break;
        j += l;
      }
      out.push_back({KvToken::Kind::Text, std::string(text.substr(i, j - i)), i, j});
      i = j;
    }
  }
  return out;
}

KvNode parse_keyvalues(std::string_view text) {
  std::vector<KvToken> tokens = tokenize_keyvalues(text);
  KvNode root(std::string(), KvNode::Block{});
  // The blocks being filled, innermost last. Only the innermost grows, so pointers to the outer
  // ones (held inside their parents' last elements) stay valid.
  std::vector<KvNode::Block*> open{root.children()};
  const std::size_t n = tokens.size();
  for (std::size_t i = 0; i < n;) {
    KvToken& t = tokens[i];
    if (t.kind == KvToken::Kind::Open) {  // a stray "{": its contents join the current block
      ++i;
      continue;
    }
    if (t.kind == KvToken::Kind::Close) {
      ++i;
      if (open.size() == 1) break;  // at the top level a "}" ends the parse
      open.pop_back();
      continue;
    }
    if (i + 1 == n) break;  // a key without a value at the end is dropped
    KvToken& next = tokens[i + 1];
    if (next.kind == KvToken::Kind::Close) {  // the key is dropped; the "}" then ends the block
      ++i;
      continue;
    }
    KvNode::Block* block = open.back();
    if (next.kind == KvToken::Kind::Text) {
      block->emplace_back(std::move(t.text), std::move(next.text));
    } else {
      block->emplace_back(std::move(t.text), KvNode::Block{});
      open.push_back(block->back().children());
    }
    i += 2;
  }
  return root;
}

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
