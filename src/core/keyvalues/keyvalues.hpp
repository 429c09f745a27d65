#pragma once
// KeyValues text (Steam's and the game's configuration files): a tolerant parser that never fails
// and the case-insensitive lookups along key paths.
#include <cstddef>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace zelv::keyvalues {

// One entry of a block: a key (case kept) with a string or a block of entries in text order.
struct KvNode {
  using Block = std::vector<KvNode>;

  std::string key;
  std::variant<std::string, Block> value;

  KvNode();
  KvNode(std::string key, std::string value);
  KvNode(std::string key, Block block);
  // Not copyable: a copy would recurse once per level, and a hostile file may nest a million levels.
  KvNode(const KvNode&) = delete;
  KvNode& operator=(const KvNode&) = delete;
  KvNode(KvNode&&) noexcept;
  KvNode& operator=(KvNode&&) noexcept;
  // Iterative: a hostile file nested a million levels deep must not exhaust the stack.
  ~KvNode();

  bool is_block() const { return std::holds_alternative<Block>(value); }
  // The string value, or null for a block.
  const std::string* string_value() const { return std::get_if<std::string>(&value); }
  // The children, or null for a string.
  const Block* children() const { return std::get_if<Block>(&value); }
  Block* children() { return std::get_if<Block>(&value); }
};

struct KvToken {
  enum class Kind { Open, Close, Text };
  Kind kind = Kind::Text;
  std::string text;       // Text: the string with escapes resolved, or the bare word
  std::size_t start = 0;  // byte span in the input, end exclusive; a quoted string's span runs
  std::size_t end = 0;    // from its opening quote to behind its closing quote (or the text's end)
};

// The tokens of a text: "{", "}", quoted strings (\n, \t, any other character after a backslash
// stands for itself) and bare words; white space (Unicode White_Space) and "//" comments skipped.
// Exposed so an editor that rewrites a file in place can pair tokens by the same rules.
std::vector<KvToken> tokenize_keyvalues(std::string_view text);

// What the pairing of tokens finds, in text order: a key with a text value, a key opening a block,
// the "}" closing the innermost open block (at the top level it ends the walk).
class KvSink {
 public:
  virtual ~KvSink() = default;
  virtual void value(KvToken& key, KvToken& value) = 0;
  virtual void open_block(KvToken& key) = 0;
  virtual void close_block(const KvToken& brace) = 0;
};

// Pairs the tokens into entries by the parser's rules (below) and tells the sink; the sink may take
// the tokens' texts. True when a "}" at the top level ended the walk, false when the tokens ran out.
bool walk_keyvalues(std::vector<KvToken>& tokens, KvSink& sink);

// The root block of a text (a node with an empty key). Never fails: an unpaired key is dropped, a
// stray "{" is skipped, a "}" at the top level ends the parse, the text's end closes every block.
KvNode parse_keyvalues(std::string_view text);

// The node at a key path: at each step the current node must be a block, and the last child whose
// key equals the step after both are lower-cased by Unicode rules is taken. Null when a key is
// missing or a string node stands on the way. An empty path answers the node itself.
const KvNode* kv_find_path(const KvNode& node, std::span<const std::string> keys);
const KvNode* kv_find_path(const KvNode& node, std::span<const std::string_view> keys);
const KvNode* kv_find_path(const KvNode& node, std::initializer_list<std::string_view> keys);

// A copy of the string value at a key path; none when the node is missing or is a block.
std::optional<std::string> kv_get_string(const KvNode& node, std::span<const std::string> keys);
std::optional<std::string> kv_get_string(const KvNode& node, std::span<const std::string_view> keys);
std::optional<std::string> kv_get_string(const KvNode& node, std::initializer_list<std::string_view> keys);

}  // namespace zelv::keyvalues
