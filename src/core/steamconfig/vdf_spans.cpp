/*
 * Builds a tree of KeyValues entries with their byte offsets by running the keyvalues tokenizer
 * and walker into a sink that appends nodes to the innermost open block. The lookup helpers walk
 * that tree with case-insensitive keys to read the game's launch options, and escape_vdf quotes
 * text for writing a value back.
 */
#include "core/steamconfig/vdf_spans.hpp"

#include <array>

#include "core/util/unicode_case.hpp"
#include "core/util/utf8.hpp"
#include "core/keyvalues/keyvalues.hpp"

namespace zelv::steamconfig {
namespace {

using keyvalues::KvToken;

constexpr std::array<std::string_view, 6> kAppPath = {
    "UserLocalConfigStore", "Software", "Valve", "Steam", "apps", "570"};

}  // namespace

VdfSpanNode::VdfSpanNode() = default;
VdfSpanNode::VdfSpanNode(VdfSpanNode&&) noexcept = default;
VdfSpanNode& VdfSpanNode::operator=(VdfSpanNode&&) noexcept = default;

// Moves all descendants into one vector and pops them one at a time; each popped node's children
// are moved out and cleared before it is destroyed, so no destructor call recurses past one level.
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

namespace {

// Builds the span tree. Only the innermost open block grows, so pointers to the outer ones (the last
// elements of their parents' lists) stay valid.
class SpanSink final : public keyvalues::KvSink {
 public:
  explicit SpanSink(VdfSpanNode& root) : open_{&root} {}
  void value(KvToken& key, KvToken& value) override {
    // The back of open_ is the root or a node made by open_block, and both have their children
    // set, so this dereference always has a list.
    VdfSpanNode& node = open_.back()->children->emplace_back();
    node.key = std::move(key.text);
    node.value = std::move(value.text);
    node.valueStart = value.start;
    node.valueEnd = value.end;
  }
  void open_block(KvToken& key) override {
    VdfSpanNode& node = open_.back()->children->emplace_back();
    node.key = std::move(key.text);
    node.children.emplace();
    open_.push_back(&node);
  }
  void close_block(const KvToken& brace) override {
    VdfSpanNode* block = open_.back();
    block->closed = true;
    block->closeStart = brace.start;
    block->closeEnd = brace.end;
    // The root is never popped, so a stray "}" at top level marks the root closed and later
    // entries still go to the root.
    if (open_.size() > 1) open_.pop_back();
  }
  // The tokens ran out: the root counts as closed, every block still open as not closed.
  void tokens_ran_out(std::size_t size) {
    for (std::size_t i = 0; i < open_.size(); ++i) {
      open_[i]->closed = i == 0;
      open_[i]->closeStart = open_[i]->closeEnd = size;
    }
  }

 private:
  std::vector<VdfSpanNode*> open_;
};

}  // namespace

VdfSpanNode parse_vdf_spans(std::string_view bytes) {
  std::vector<KvToken> tokens = keyvalues::tokenize_keyvalues(bytes);
  VdfSpanNode root;
  root.children.emplace();
  SpanSink sink(root);
  // When the walk returns false, every block still open gets the text's length as its close
  // offsets.
  if (!keyvalues::walk_keyvalues(tokens, sink)) sink.tokens_ran_out(bytes.size());
  return root;
}

const VdfSpanNode* child(const VdfSpanNode& node, std::string_view key) {
  if (!node.children) return nullptr;
  // The wanted key is lower-cased once and each child's key on every comparison, so
  // "launchoptions" finds "LaunchOptions".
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
  // A key that opens a block has no value, so it reads as an empty string.
  if (!opts || !opts->value) return {};
  return util::utf8_lossy(*opts->value);
}

std::string read_launch_options(std::string_view bytes) { return read_launch_options(parse_vdf_spans(bytes)); }

std::string escape_vdf(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  // Only backslash and double quote get a backslash; for example, the text a"b becomes "a\"b" once
  // the outer quotes are added.
  for (char c : text) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  out += '"';
  return out;
}

}  // namespace zelv::steamconfig
