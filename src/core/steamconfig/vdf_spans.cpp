#include "core/steamconfig/vdf_spans.hpp"

#include <array>

#include "core/util/unicode_case.hpp"
#include "core/util/utf8.hpp"
#include "core/keyvalues/keyvalues.hpp"

namespace zelv::steamconfig {
namespace {

using keyvalues::KvToken;

constexpr std::array<std::string_view, 6> kAppPath = {"UserLocalConfigStore", "Software", "Valve", "Steam", "apps", "570"};

}  // namespace

VdfSpanNode::VdfSpanNode() = default;
VdfSpanNode::VdfSpanNode(const VdfSpanNode&) = default;
VdfSpanNode::VdfSpanNode(VdfSpanNode&&) noexcept = default;
VdfSpanNode& VdfSpanNode::operator=(const VdfSpanNode&) = default;
VdfSpanNode& VdfSpanNode::operator=(VdfSpanNode&&) noexcept = default;

VdfSpanNode::~VdfSpanNode() {
  if (!children || children->empty()) return;
  // Flatten the subtree into a work list, so every node is destroyed with an empty block.
  std::vector<VdfSpanNode> work = std::move(*children);
  while (!work.empty()) {
    VdfSpanNode n = std::move(work.back());
    work.pop_back();
    if (n.children) {
      for (VdfSpanNode& k : *n.children) work.push_back(std::move(k));
      n.children->clear();
    }
  }
}

VdfSpanNode parse_vdf_spans(std::string_view bytes) {
  std::vector<KvToken> tokens = keyvalues::tokenize_keyvalues(bytes);
  VdfSpanNode root;
  root.children.emplace();
  // The blocks being filled, innermost last. Only the innermost grows, so pointers to the outer
  // ones (the last elements of their parents' lists) stay valid.
  std::vector<VdfSpanNode*> open{&root};
  const std::size_t n = tokens.size();
  for (std::size_t i = 0; i < n;) {
    KvToken& t = tokens[i];
    if (t.kind == KvToken::Kind::Open) {  // a stray "{" where a key belongs
      ++i;
      continue;
    }
    if (t.kind == KvToken::Kind::Close) {
      VdfSpanNode* block = open.back();
      block->closed = true;
      block->closeStart = t.start;
      block->closeEnd = t.end;
      ++i;
      if (open.size() == 1) return root;  // at the top level a "}" ends the parse
      open.pop_back();
      continue;
    }
    if (i + 1 == n) break;  // a key without a value at the end is dropped
    KvToken& next = tokens[i + 1];
    if (next.kind == KvToken::Kind::Close) {  // the key is dropped; the "}" then ends the block
      ++i;
      continue;
    }
    std::vector<VdfSpanNode>& list = *open.back()->children;
    VdfSpanNode& node = list.emplace_back();
    node.key = std::move(t.text);
    if (next.kind == KvToken::Kind::Text) {
      node.value = std::move(next.text);
      node.valueStart = next.start;
      node.valueEnd = next.end;
    } else {
      node.children.emplace();
      open.push_back(&node);
    }
    i += 2;
  }
  // The tokens ran out: the root counts as closed, every block still open as not closed.
  for (VdfSpanNode* block : open) {
    block->closed = block == &root;
    block->closeStart = block->closeEnd = bytes.size();
  }
  return root;
}

const VdfSpanNode* child(const VdfSpanNode& node, std::string_view key) {
  if (!node.children) return nullptr;
  const std::string want = util::to_lower(key);
  for (const VdfSpanNode& c : *node.children)
    if (util::to_lower(c.key) == want) return &c;
  return nullptr;
}

std::span<const std::string_view> app_key_path() { return kAppPath; }

const VdfSpanNode* follow(const VdfSpanNode& root, std::span<const std::string_view> path) {
  const VdfSpanNode* cur = &root;
  for (std::string_view key : path) {
    cur = child(*cur, key);
    if (!cur) return nullptr;
  }
  return cur;
}

std::string read_launch_options(const VdfSpanNode& root) {
  const VdfSpanNode* app = follow(root, app_key_path());
  if (!app) return {};
  const VdfSpanNode* opts = child(*app, kLaunchOptionsKey);
  if (!opts || !opts->value) return {};
  return util::utf8_lossy(*opts->value);
}

std::string read_launch_options(std::string_view bytes) { return read_launch_options(parse_vdf_spans(bytes)); }

std::string escape_vdf(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  for (char c : text) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  out += '"';
  return out;
}

}  // namespace zelv::steamconfig
