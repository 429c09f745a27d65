#pragma once
// VPK packages: the records of a parsed directory file and the writer's input.
//
// A package is a directory file (normally "<name>_dir.vpk") holding a header and a tree of file
// entries; file data lies in the directory file behind the tree or in numbered archive files
// "<name>_NNN.vpk" beside it. All integers are little-endian.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelv::vpk {

inline constexpr std::uint32_t kSignature = 0x55AA1234;
// Archive index of data stored in the directory file itself, behind the tree.
inline constexpr std::uint16_t kDirArchive = 0x7FFF;
inline constexpr std::uint16_t kEntryTerminator = 0xFFFF;
inline constexpr std::size_t kEntryRecordSize = 18;
inline constexpr std::uint64_t kHeaderLenV1 = 12;
inline constexpr std::uint64_t kHeaderLenV2 = 28;

// One file of a parsed directory.
struct VpkEntry {
  std::string_view path;         // directory "/" name "." extension, lower-cased; held by the directory
  std::uint64_t size = 0;        // preloadLen + length
  std::uint64_t preloadPos = 0;  // absolute position of the preload bytes in the directory file
  std::uint32_t crc = 0;         // CRC-32 of the whole content, as stored (never checked)
  std::uint32_t offset = 0;      // data position in its archive (for kDirArchive: from the tree's end)
  std::uint32_t length = 0;      // data bytes in the archive
  std::uint16_t archive = 0;     // archive index; kDirArchive = the directory file
  std::uint16_t preloadLen = 0;  // bytes stored in the tree right behind the record
};

// The large blocks of a directory read are handed on to the next read when the directory is let
// go: reading package after package reuses memory that is already in place instead of taking fresh
// pages (each first touched at a page fault) for every read. One spare block of each kind is kept.
struct ReturnPathText {
  void operator()(std::string* text) const noexcept;
};
// One buffer for every entry's path; given back when dropped.
using PathText = std::unique_ptr<std::string, ReturnPathText>;

// A vector whose storage is given back when dropped (when it is large enough to be worth it).
class EntryList : public std::vector<VpkEntry> {
 public:
  EntryList() = default;
  explicit EntryList(std::vector<VpkEntry>&& v) noexcept : std::vector<VpkEntry>(std::move(v)) {}
  EntryList(EntryList&&) noexcept = default;
  EntryList& operator=(EntryList&&) noexcept = default;
  EntryList(const EntryList&) = default;
  EntryList& operator=(const EntryList&) = default;
  ~EntryList();
};

// Move-only: the entries' paths point into `pathData`, one buffer for all of them (a game-sized
// tree would otherwise cost a quarter of a million separate allocations per read).
struct VpkDirectory {
  EntryList entries;                    // stored entries in tree order
  PathText pathData;                    // the text of every entry's path (never moves)
  std::vector<std::uint16_t> archives;  // distinct archive indexes of stored entries, ascending, no kDirArchive
  std::uint32_t version = 0;
  std::uint32_t treeSize = 0;
  std::uint64_t headerLen = 0;  // 12, or 28 for version 2
};

// Called with an entry's lower-cased path. The view is valid only during the call.
using EntryPredicate = std::function<bool(std::string_view path)>;
using EntryVisitor = std::function<void(std::string_view path)>;

// How the directory reader treats entries: none stores all; keep stores those the predicate
// accepts; visit hands every path to the visitor and stores none. Entries that are not stored
// are never built and add nothing to `archives`.
struct EntryFilter {
  enum class Kind { None, Keep, Visit };
  Kind kind = Kind::None;
  EntryPredicate keep_if;
  EntryVisitor visitor;

  static EntryFilter none() { return {}; }
  static EntryFilter keep(EntryPredicate p) { return {Kind::Keep, std::move(p), {}}; }
  static EntryFilter visit(EntryVisitor v) { return {Kind::Visit, {}, std::move(v)}; }
};

// Input of the writer: a path ("/" or "\" separators, case kept) and the file's bytes. When
// `source` is set the bytes are taken from that file instead of `data`, so a large file moves
// from disk to disk without passing whole through memory.
struct VpkFile {
  std::string path;
  std::string data;
  std::optional<std::filesystem::path> source;
};

}  // namespace zelv::vpk
