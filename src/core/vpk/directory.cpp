#include "core/vpk/directory.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "core/util/unicode_case.hpp"
#include "core/util/utf8.hpp"
#include "core/vpk/bytes.hpp"
#include "i18n/i18n.hpp"
#include "platform/files.hpp"

namespace zelv::vpk {
namespace {

fsutil::FsError format_error(std::string_view text, std::initializer_list<std::string_view> args = {}) {
  return fsutil::FsError::other(i18n::tr(text, args));
}

constexpr std::string_view kNotVpk = "Это не VPK-файл";
constexpr std::string_view kTreeTruncated = "VPK обрезан (дерево файлов неполное)";

// Copies `n` bytes from `src` to `d` lower-cased as ASCII; answers false when a byte lies outside
// ASCII (what was written is then to be discarded).
inline bool ascii_lower_copy(char* d, const char* src, std::size_t n) {
  unsigned char high = 0;
  for (std::size_t i = 0; i < n; ++i) {  // plain locals: the loop vectorises
    const char c = src[i];
    high |= static_cast<unsigned char>(c);
    d[i] = static_cast<char>(c + (static_cast<unsigned char>(c - 'A') < 26 ? 32 : 0));
  }
  return high < 0x80;
}

// Appends `s` lower-cased as ASCII; answers false (leaving `out` partly written) when `s` holds a
// byte outside ASCII.
bool ascii_lower_append(std::string& out, std::string_view s) {
  const std::size_t at = out.size();
  bool ascii = true;
  // The size is given back as written, never as the count passed in: when the string grows, some
  // library versions pass the new capacity there.
  out.resize_and_overwrite(at + s.size(), [&](char* d, std::size_t) {
    ascii = ascii_lower_copy(d + at, s.data(), s.size());
    return at + s.size();
  });
  return ascii;
}

// One tree string as it enters a path, lower-cased once for all the entries that share it.
struct Part {
  std::string_view raw;
  bool empty = true;  // " " stands for an empty part
  bool ascii = true;
  std::string lower;  // with its separator: "dir/" or ".ext"
  void set(std::string_view s, bool dir) {
    raw = s;
    empty = s == " ";
    lower.clear();
    if (empty) return;
    if (!dir) lower.push_back('.');
    ascii = ascii_lower_append(lower, s);
    if (dir) lower.push_back('/');
  }
};

// Little-endian fields of a record whose bounds were checked already.
std::uint32_t u32_at(const char* p) {
  auto b = [p](int i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(p[i])); };
  return b(0) | (b(1) << 8) | (b(2) << 16) | (b(3) << 24);
}
std::uint16_t u16_at(const char* p) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(p[0]) | (static_cast<unsigned char>(p[1]) << 8));
}

// Appends the lower-cased entry path to `out`. The all-ASCII case (nearly every path) is written
// in one step straight into the buffer's spare room.
inline void build_path(std::string& out, const Part& ext, const Part& dir, std::string_view name,
                       std::string& scratch) {
  const std::size_t at = out.size();
  const bool plain_name = name != " ";
  if (ext.ascii && dir.ascii) {
    const std::size_t dir_len = dir.empty ? 0 : dir.lower.size();
    const std::size_t name_len = plain_name ? name.size() : 0;
    const std::size_t ext_len = ext.empty ? 0 : ext.lower.size();
    bool ascii = true;
    const std::size_t end = at + dir_len + name_len + ext_len;
    out.resize_and_overwrite(end, [&](char* d, std::size_t) {
      char* p = d + at;
      std::memcpy(p, dir.lower.data(), dir_len);
      p += dir_len;
      ascii = ascii_lower_copy(p, name.data(), name_len);
      std::memcpy(p + name_len, ext.lower.data(), ext_len);
      return end;
    });
    if (ascii) return;
    out.resize(at);
  }
  scratch.clear();
  if (!dir.empty) {
    scratch.append(dir.raw);
    scratch.push_back('/');
  }
  if (plain_name) scratch.append(name);
  if (!ext.empty) {
    scratch.push_back('.');
    scratch.append(ext.raw);
  }
  // Lower-cased as a whole: the final-sigma rule looks across "." and "/".
  util::append_lower(out, util::utf8_lossy(scratch));
}

// The bytes from `pos` up to the next NUL before `end`, `pos` moved behind the NUL; false when
// there is none. Inline: the tree parser reads one or more per entry.
inline bool next_cstr(std::string_view buf, std::size_t end, std::size_t& pos, std::string_view& out) {
  if (pos >= end) return false;
  const char* s = buf.data() + pos;
  const void* nul = std::memchr(s, 0, end - pos);
  if (!nul) return false;
  const auto n = static_cast<std::size_t>(static_cast<const char*>(nul) - s);
  out = std::string_view(s, n);
  pos += n + 1;
  return true;
}

}  // namespace

bool is_vpk_file(const std::filesystem::path& path) {
  platform::ReadFile f;
  if (f.open(path)) return false;
  char head[4];
  auto got = f.read_at(0, head, sizeof head);
  return got && *got == sizeof head && read_u32({head, sizeof head}, 0) == kSignature;
}

namespace {

// The spare blocks (see ReturnPathText). Smaller blocks cost little to take fresh; far larger ones
// are not held on to.
constexpr std::size_t kSpareMin = std::size_t{1} << 20, kSpareMax = std::size_t{512} << 20;

struct Spares {
  std::mutex mutex;
  std::unique_ptr<char[]> tree;
  std::size_t tree_capacity = 0;
  std::string text;
  std::vector<VpkEntry> entries;
};

// Never destroyed: a directory may be let go while the program exits.
Spares& spares() {
  static Spares* s = new Spares;
  return *s;
}

bool worth_keeping(std::size_t bytes) { return bytes >= kSpareMin && bytes <= kSpareMax; }

// The spare block when it holds `bytes` and is not far larger (a small read does not take away the
// block a large one will want); else an empty one.
template <class Block>
Block take_spare(Block Spares::*slot, std::size_t bytes) {
  Spares& s = spares();
  std::lock_guard lock(s.mutex);
  Block& spare = s.*slot;
  const std::size_t have = spare.capacity() * sizeof(typename Block::value_type);
  if (have < bytes || have / 4 > bytes) return Block();
  Block out = std::move(spare);
  spare = Block();
  out.clear();
  return out;
}

template <class Block>
void give_spare(Block Spares::*slot, Block&& block) {
  const std::size_t bytes = block.capacity() * sizeof(typename Block::value_type);
  if (!worth_keeping(bytes)) return;
  Spares& s = spares();
  std::lock_guard lock(s.mutex);
  Block& spare = s.*slot;
  if (spare.capacity() < block.capacity()) spare = std::move(block);
}

// The header and the whole tree, read with one positioned read; file data is never touched. The
// buffer is the spare one when it is large enough, and becomes the spare again afterwards.
struct TreeBytes {
  std::unique_ptr<char[]> buf;
  std::size_t capacity = 0;
  std::size_t size = 0;
  std::string_view view() const { return {buf.get(), size}; }

  explicit TreeBytes(std::size_t needed) {
    Spares& s = spares();
    std::lock_guard lock(s.mutex);
    if (s.tree && s.tree_capacity >= needed && s.tree_capacity / 4 <= needed) {
      buf = std::move(s.tree);
      capacity = s.tree_capacity;
      s.tree_capacity = 0;
    }
    if (!buf) {
      buf.reset(new char[needed]);
      capacity = needed;
    }
  }
  TreeBytes(TreeBytes&& o) noexcept : buf(std::move(o.buf)), capacity(o.capacity), size(o.size) { o.capacity = 0; }
  TreeBytes& operator=(TreeBytes&&) = delete;
  ~TreeBytes() {
    if (!buf || !worth_keeping(capacity)) return;
    Spares& s = spares();
    std::lock_guard lock(s.mutex);
    if (s.tree_capacity < capacity) {
      s.tree = std::move(buf);
      s.tree_capacity = capacity;
    }
  }
};

fsutil::FsResult<TreeBytes> read_tree(const std::filesystem::path& path, std::uint64_t* file_size = nullptr) {
  platform::ReadFile f;
  if (auto ec = f.open(path)) return std::unexpected(fsutil::to_fs_error(ec));
  const auto size = f.size_when_opened();
  if (file_size) *file_size = size;
  char head[kHeaderLenV2];
  auto got = f.read_at(0, head, static_cast<std::size_t>(std::min<std::uint64_t>(size, sizeof head)));
  if (!got) return std::unexpected(fsutil::to_fs_error(got.error()));
  std::string_view h(head, *got);
  if (h.size() < kHeaderLenV1 || read_u32(h, 0) != kSignature) return std::unexpected(format_error(kNotVpk));
  const std::uint32_t version = *read_u32(h, 4);
  const std::uint64_t needed = kHeaderLenV1 + *read_u32(h, 8) + (version == 2 ? kHeaderLenV2 - kHeaderLenV1 : 0);
  if (needed > size) return std::unexpected(format_error(kTreeTruncated));
  // `needed` is bounded by the file's size, so the buffer is one the file justifies.
  TreeBytes t(needed);
  got = f.read_at(0, t.buf.get(), needed);
  if (!got) return std::unexpected(fsutil::to_fs_error(got.error()));
  // A file that shrank meanwhile gives a short buffer, which the parser reports as cut off.
  t.size = *got;
  return t;
}

}  // namespace

void ReturnPathText::operator()(std::string* text) const noexcept {
  give_spare(&Spares::text, std::move(*text));
  delete text;
}

EntryList::~EntryList() { give_spare(&Spares::entries, std::move(static_cast<std::vector<VpkEntry>&>(*this))); }

fsutil::FsResult<VpkDirectory> read_directory(const std::filesystem::path& path, const EntryFilter& filter) {
  auto tree = read_tree(path);
  if (!tree) return std::unexpected(tree.error());
  return parse_directory(tree->view(), filter);
}

fsutil::FsResult<DataExtent> data_extent(const std::filesystem::path& path) {
  DataExtent out;
  auto tree = read_tree(path, &out.fileSize);
  if (!tree) return std::unexpected(tree.error());
  const std::string_view buf = tree->view();
  const std::uint32_t version = *read_u32(buf, 4);
  if (version != 1 && version != 2)
    return std::unexpected(format_error("Неизвестная версия VPK: {0}", {std::to_string(version)}));
  out.treeEnd = (version == 2 ? kHeaderLenV2 : kHeaderLenV1) + *read_u32(buf, 8);
  if (buf.size() < out.treeEnd) return std::unexpected(format_error(kTreeTruncated));
  const auto tree_end = static_cast<std::size_t>(out.treeEnd);
  std::size_t pos = static_cast<std::size_t>(version == 2 ? kHeaderLenV2 : kHeaderLenV1);
  auto bad = [] { return std::unexpected(format_error("Повреждённый VPK: строка без конца")); };
  // Three levels of NUL-ended lists (extension, directory, name); only the records matter here.
  for (int level = 0; level >= 0;) {
    auto s = read_cstr(buf, tree_end, pos);
    if (!s) return bad();
    if (s->empty()) {
      --level;
      continue;
    }
    if (level < 2) {
      ++level;
      continue;
    }
    if (tree_end - pos < kEntryRecordSize || *read_u16(buf, pos + 16) != kEntryTerminator)
      return std::unexpected(format_error("VPK обрезан (запись файла)"));
    const std::uint16_t preload = *read_u16(buf, pos + 4);
    const std::uint16_t archive = *read_u16(buf, pos + 6);
    const std::uint64_t end = std::uint64_t{*read_u32(buf, pos + 8)} + *read_u32(buf, pos + 12);
    pos += kEntryRecordSize;
    if (tree_end - pos < preload) return std::unexpected(format_error("VPK обрезан (preload-данные)"));
    pos += preload;
    std::uint64_t& slot = out.ends[archive];
    slot = std::max(slot, end);
  }
  return out;
}

std::optional<std::uint16_t> cut_file(const VpkDirectory& dir, std::uint64_t dir_size,
                                      const std::function<std::uint64_t(std::uint16_t index)>& archive_size) {
  // Both fields are 32 bits wide; their sum is taken in 64 so a huge offset cannot wrap round.
  std::uint64_t dir_end = 0;
  std::vector<std::uint64_t> ends(dir.archives.empty() ? 0 : std::size_t{dir.archives.back()} + 1);
  for (const VpkEntry& e : dir.entries) {
    if (e.length == 0) continue;
    const std::uint64_t end = std::uint64_t{e.offset} + e.length;
    if (e.archive == kDirArchive) {
      dir_end = std::max(dir_end, end);
      continue;
    }
    if (e.archive >= ends.size()) ends.resize(std::size_t{e.archive} + 1);
    ends[e.archive] = std::max(ends[e.archive], end);
  }
  if (dir_end != 0 && dir_size < dir.headerLen + dir.treeSize + dir_end) return kDirArchive;
  for (std::size_t index = 0; index < ends.size(); ++index)
    if (ends[index] != 0 && archive_size(static_cast<std::uint16_t>(index)) < ends[index])
      return static_cast<std::uint16_t>(index);
  return std::nullopt;
}

fsutil::FsResult<VpkDirectory> parse_directory(std::string_view buf, const EntryFilter& filter) {
  if (buf.size() < kHeaderLenV1) return std::unexpected(format_error("Файл слишком маленький для VPK"));
  if (read_u32(buf, 0) != kSignature) return std::unexpected(format_error(kNotVpk));
  VpkDirectory out;
  out.version = *read_u32(buf, 4);
  if (out.version != 1 && out.version != 2)
    return std::unexpected(format_error("Неизвестная версия VPK: {0}", {std::to_string(out.version)}));
  out.treeSize = *read_u32(buf, 8);
  out.headerLen = out.version == 2 ? kHeaderLenV2 : kHeaderLenV1;
  const std::uint64_t tree_end64 = out.headerLen + out.treeSize;
  if (buf.size() < tree_end64) return std::unexpected(format_error(kTreeTruncated));
  const auto tree_end = static_cast<std::size_t>(tree_end64);

  std::array<std::uint64_t, 1024> used{};  // one bit per archive index
  std::string scratch;
  // Every path is built at the end of one growing buffer (a rejected one is cut off again), so the
  // kept paths lie one after the other; the entries' views are set once the buffer stops moving.
  std::size_t pos = static_cast<std::size_t>(out.headerLen);
  if (filter.kind == EntryFilter::Kind::None) {
    // Each entry takes at least a one-byte name, its end and the record: a bound the tree justifies,
    // so the vector never regrows (reserve that stays untouched costs no memory).
    const std::size_t most = (tree_end - pos) / (kEntryRecordSize + 2) + 1;
    out.entries = EntryList(take_spare(&Spares::entries, most * sizeof(VpkEntry)));
    out.entries.reserve(most);
    out.pathData = PathText(new std::string(take_spare(&Spares::text, tree_end * 2)));
    out.pathData->reserve(tree_end * 2);
  } else {
    out.pathData = PathText(new std::string());
  }
  std::string& text = *out.pathData;
  // Views are set as the paths are written; should the buffer move while growing, they are set
  // again at the end from their lengths.
  const char* text_data = text.data();
  bool text_moved = false;
  Part ext_part, dir_part;
  auto unterminated = [] { return std::unexpected(format_error("Повреждённый VPK: строка без конца")); };

  std::string_view ext, dir, name;
  for (;;) {
    if (!next_cstr(buf, tree_end, pos, ext)) return unterminated();
    if (ext.empty()) break;
    ext_part.set(ext, false);
    for (;;) {
      if (!next_cstr(buf, tree_end, pos, dir)) return unterminated();
      if (dir.empty()) break;
      dir_part.set(dir, true);
      for (;;) {
        if (!next_cstr(buf, tree_end, pos, name)) return unterminated();
        if (name.empty()) break;
        if (tree_end - pos < kEntryRecordSize) return std::unexpected(format_error("VPK обрезан (запись файла)"));
        const char* rec = buf.data() + pos;
        if (u16_at(rec + 16) != kEntryTerminator)
          return std::unexpected(format_error("Повреждённый VPK: неверный терминатор записи"));
        const std::uint16_t preload = u16_at(rec + 4);
        const std::size_t preload_pos = pos + kEntryRecordSize;
        if (tree_end - preload_pos < preload) return std::unexpected(format_error("VPK обрезан (preload-данные)"));
        pos = preload_pos + preload;

        const std::size_t start = text.size();
        build_path(text, ext_part, dir_part, name, scratch);
        if (text.data() != text_data) {  // a new block is taken while the old one is still held
          text_moved = true;
          text_data = text.data();
        }
        const std::string_view path(text.data() + start, text.size() - start);
        if (filter.kind == EntryFilter::Kind::Visit) {
          if (filter.visitor) filter.visitor(path);
          text.resize(start);
          continue;
        }
        if (filter.kind == EntryFilter::Kind::Keep && filter.keep_if && !filter.keep_if(path)) {
          text.resize(start);
          continue;
        }
        const std::uint16_t archive = u16_at(rec + 6);
        const std::uint32_t length = u32_at(rec + 12);
        out.entries.push_back(VpkEntry{.path = path,
                                       .size = std::uint64_t{preload} + length,
                                       .preloadPos = preload_pos,
                                       .crc = u32_at(rec),
                                       .offset = u32_at(rec + 8),
                                       .length = length,
                                       .archive = archive,
                                       .preloadLen = preload});
        if (archive != kDirArchive) used[archive >> 6] |= std::uint64_t{1} << (archive & 63);
      }
    }
  }
  if (text_moved) {
    std::size_t at = 0;
    for (VpkEntry& e : out.entries) {
      e.path = std::string_view(text).substr(at, e.path.size());
      at += e.path.size();
    }
  }
  for (std::size_t w = 0; w < used.size(); ++w)
    for (std::uint64_t bits = used[w]; bits != 0; bits &= bits - 1)
      out.archives.push_back(static_cast<std::uint16_t>(w * 64 + static_cast<std::size_t>(std::countr_zero(bits))));
  return out;
}

}  // namespace zelv::vpk
