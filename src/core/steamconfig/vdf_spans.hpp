#pragma once
// Steam's KeyValues files read with the byte positions of their parts, so an edit can replace one
// value (or insert one line or block) and leave every other byte exactly as Steam wrote it.
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zelv::steamconfig {

// One entry of a parsed file. Offsets are byte offsets into the parsed bytes, end exclusive.
struct VdfSpanNode {
  std::string key;                   // escapes resolved, letter case kept
  std::optional<std::string> value;  // a key followed by a text token: that text, escapes resolved
  std::size_t valueStart = 0;        // the value token: a quoted one from its opening quote
  std::size_t valueEnd = 0;          // to just behind its closing quote
  // A key followed by "{": its entries in file order.
  std::optional<std::vector<VdfSpanNode>> children;
  bool closed = false;         // the block's "}" was found
  std::size_t closeStart = 0;  // the "}" (both the text's length when not closed)
  std::size_t closeEnd = 0;

  VdfSpanNode();
  // Not copyable: a copy would recurse once per level, and a file may nest a million levels.
  VdfSpanNode(const VdfSpanNode&) = delete;
  VdfSpanNode& operator=(const VdfSpanNode&) = delete;
  VdfSpanNode(VdfSpanNode&&) noexcept;
  VdfSpanNode& operator=(VdfSpanNode&&) noexcept;
  // Iterative: a file nested a million levels deep must not exhaust the stack.
  ~VdfSpanNode();

  bool is_block() const { return children.has_value(); }
};

// The root (an empty key) whose children are the top-level entries. Never fails. Tokens are those
// of the KeyValues parser; bytes that are not valid UTF-8 stand alone (never white space), so the
// structure is the one of the text decoded with replacements while the offsets stay offsets into
// the original bytes.
VdfSpanNode parse_vdf_spans(std::string_view bytes);

// The first child, in file order, whose key equals `key` after both are lower-cased (Unicode).
const VdfSpanNode* child(const VdfSpanNode& node, std::string_view key);

// UserLocalConfigStore / Software / Valve / Steam / apps / 570: the game's settings in a user's
// localconfig.vdf.
std::span<const std::string_view> app_key_path();
inline constexpr std::string_view kLaunchOptionsKey = "LaunchOptions";

// The node at a path followed with `child`, or null.
const VdfSpanNode* follow(const VdfSpanNode& root, std::span<const std::string_view> path);

// The game's launch options in a localconfig.vdf ("" when the path, the key or its value is
// missing), decoded as UTF-8 with invalid sequences replaced.
std::string read_launch_options(std::string_view bytes);
std::string read_launch_options(const VdfSpanNode& root);

// The text as a quoted KeyValues string: backslashes doubled, then each double quote escaped.
std::string escape_vdf(std::string_view text);

}  // namespace zelv::steamconfig
