/*
 * Makes zip files with libzip, then edits the written bytes to produce what libzip does not write
 * itself: a Unicode path field, zip64 sizes in a member's records, a cleared UTF-8 flag and a
 * zip64 end record. write adds the members, with extra fields under the ids kUnicodePathStandIn
 * and kZip64StandIn, and closes the archive. It then reads the file back, finds each member's
 * records through layout_of and rewrites fields in place. read_layout, patch_file,
 * set_declared_size and truncate_file let tests damage a finished file at known offsets.
 */
#include "support/zip_builder.hpp"

#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>

#include "support/vpk_builder.hpp"

namespace zelv::test {
namespace fs = std::filesystem;

namespace {

// Extra-field ids the writer accepts, renamed after writing to ids it keeps for itself.
constexpr std::uint16_t kUnicodePathStandIn = 0x5A01;
constexpr std::uint16_t kZip64StandIn = 0x5A02;

std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_all(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::uint16_t get16(const std::string& b, std::uint64_t at) {
  // Every wider read goes through get16, so reading past the buffer throws rather than running off
  // the end.
  if (at + 2 > b.size()) throw std::runtime_error("zip layout: read past the end");
  return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8);
}
std::uint32_t get32(const std::string& b, std::uint64_t at) {
  return get16(b, at) | std::uint32_t{get16(b, at + 2)} << 16;
}
std::uint64_t get64(const std::string& b, std::uint64_t at) {
  return get32(b, at) | std::uint64_t{get32(b, at + 4)} << 32;
}

void put16(std::string& b, std::uint64_t at, std::uint16_t v) {
  b[at] = static_cast<char>(v & 0xFF);
  b[at + 1] = static_cast<char>(v >> 8);
}
void put32(std::string& b, std::uint64_t at, std::uint32_t v) {
  put16(b, at, static_cast<std::uint16_t>(v & 0xFFFF));
  put16(b, at + 2, static_cast<std::uint16_t>(v >> 16));
}
void put64(std::string& b, std::uint64_t at, std::uint64_t v) {
  put32(b, at, static_cast<std::uint32_t>(v));
  put32(b, at + 4, static_cast<std::uint32_t>(v >> 32));
}
std::string le64(std::uint64_t v) {
  std::string s(8, '\0');
  put64(s, 0, v);
  return s;
}

ZipLayout layout_of(const std::string& b) {
  ZipLayout out;
  if (b.size() < 22) throw std::runtime_error("zip layout: no end record");
  std::uint64_t eocd = std::string::npos;
  // 22 bytes is an end record with no comment. The scan starts at the last offset where one could
  // begin and walks back, so the match nearest the end is used.
  for (std::uint64_t i = b.size() - 22 + 1; i-- > 0;)
    if (b.compare(i, 4, "PK\x05\x06") == 0) {
      eocd = i;
      break;
    }
  if (eocd == std::string::npos) throw std::runtime_error("zip layout: no end record");
  out.end_record_offset = eocd;
  std::uint64_t count = get16(b, eocd + 10);
  std::uint64_t cd = get32(b, eocd + 16);
  // An all-ones offset or count means the real values sit in the zip64 end record, found through
  // the 20-byte locator just before the end record.
  if (cd == 0xFFFFFFFF || count == 0xFFFF) {
    std::uint64_t locator = eocd - 20;
    std::uint64_t z64 = get64(b, locator + 8);
    count = get64(b, z64 + 32);
    cd = get64(b, z64 + 48);
  }
  out.central_directory_offset = cd;
  std::uint64_t p = cd;
  for (std::uint64_t i = 0; i < count; ++i) {
    if (b.compare(p, 4, "PK\x01\x02") != 0) throw std::runtime_error("zip layout: bad central record");
    ZipLayout::Member m;
    std::uint16_t name_len = get16(b, p + 28), extra_len = get16(b, p + 30), comment_len = get16(b, p + 32);
    m.name = b.substr(p + 46, name_len);
    m.central_offset = p;
    m.local_offset = get32(b, p + 42);
    if (m.local_offset == 0xFFFFFFFF) {
      // The offset is in the zip64 field, after the sizes that were also deferred there.
      std::uint64_t e = p + 46 + name_len, end = e + extra_len;
      while (e + 4 <= end) {
        std::uint16_t id = get16(b, e), len = get16(b, e + 2);
        if (id == 0x0001) {
          std::uint64_t f = e + 4;
          // The zip64 field holds only the sizes that were all ones, uncompressed first, then
          // compressed; with both deferred, the offset starts 16 bytes into the field body.
          if (get32(b, p + 24) == 0xFFFFFFFF) f += 8;
          if (get32(b, p + 20) == 0xFFFFFFFF) f += 8;
          m.local_offset = get64(b, f);
        }
        e += 4 + len;
      }
    }
    out.members.push_back(std::move(m));
    // The next central record starts after the fixed 46 bytes plus the name, extra field and
    // comment.
    p += 46 + name_len + extra_len + comment_len;
  }
  return out;
}

// The offset of the extra field `id` in the extra area [from, from + len), or npos.
std::uint64_t find_extra(const std::string& b, std::uint64_t from, std::uint16_t len, std::uint16_t id) {
  std::uint64_t e = from, end = from + len;
  while (e + 4 <= end) {
    if (get16(b, e) == id) return e;
    e += 4 + get16(b, e + 2);
  }
  return std::string::npos;
}

// A source whose size is unknown before reading: the writer then gives the local header a zip64
// field.
struct UnsizedData {
  const std::string* data;
  std::size_t pos = 0;
};

zip_int64_t unsized_callback(void* ud, void* out, zip_uint64_t len, zip_source_cmd_t cmd) {
  auto* s = static_cast<UnsizedData*>(ud);
  switch (cmd) {
    case ZIP_SOURCE_OPEN: s->pos = 0; return 0;
    case ZIP_SOURCE_READ: {
      std::size_t n = std::min<std::size_t>(len, s->data->size() - s->pos);
      std::memcpy(out, s->data->data() + s->pos, n);
      s->pos += n;
      return static_cast<zip_int64_t>(n);
    }
    case ZIP_SOURCE_CLOSE: return 0;
    case ZIP_SOURCE_STAT: {
      // The stat reply leaves every field unset, size included. Reads copy from the caller's
      // string, which must stay alive until zip_close has read it.
      auto* st = static_cast<zip_stat_t*>(out);
      zip_stat_init(st);
      return sizeof(*st);
    }
    case ZIP_SOURCE_ERROR: return 2 * sizeof(int);
    // libzip frees the source when it is done with it, and this deletes the UnsizedData allocated
    // in write.
    case ZIP_SOURCE_FREE: delete s; return 0;
    case ZIP_SOURCE_SUPPORTS:
      return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                            ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    default: return -1;
  }
}

std::uint32_t crc_of(std::string_view s) {
  return static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(s.data()), static_cast<uInt>(s.size())));
}

}  // namespace

ZipMember zip_member(std::string name, std::string data, ZipMember::Method method) {
  ZipMember m;
  m.name = std::move(name);
  m.data = std::move(data);
  m.method = method;
  return m;
}

ZipBuilder& ZipBuilder::add(std::string name, std::string data, ZipMember::Method method) {
  return add(zip_member(std::move(name), std::move(data), method));
}

ZipBuilder& ZipBuilder::add(ZipMember member) {
  members_.push_back(std::move(member));
  return *this;
}

ZipBuilder& ZipBuilder::zip64_end(bool on) {
  zip64_end_ = on;
  return *this;
}

void ZipBuilder::write(const fs::path& path) const {
  int code = 0;
  zip_t* za = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  if (!za) throw std::runtime_error("zip_open for writing failed");
  // fail discards the archive, so no partial file is written, and throws with libzip's message.
  auto fail = [&](const std::string& what) {
    std::string msg = what + ": " + zip_strerror(za);
    zip_discard(za);
    throw std::runtime_error(msg);
  };
  for (const auto& m : members_) {
    zip_source_t* src = m.zip64 ? zip_source_function(za, unsized_callback, new UnsizedData{&m.data})
                                : zip_source_buffer(za, m.data.data(), m.data.size(), 0);
    if (!src) fail("source");
    zip_int64_t idx = zip_file_add(za, m.name.c_str(), src, ZIP_FL_ENC_GUESS);
    if (idx < 0) {
      // A source that failed to be added still belongs to the caller and is freed here.
      zip_source_free(src);
      fail("add " + m.name);
    }
    auto i = static_cast<zip_uint64_t>(idx);
    if (zip_set_file_compression(za, i, m.method == ZipMember::Method::Deflated ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0))
      fail("compression");
    if (m.password && zip_file_set_encryption(za, i, ZIP_EM_TRAD_PKWARE, m.password->c_str())) fail("encryption");
    if (m.unicode_path) {
      // Field body: a version byte of 1, the CRC-32 of the stored name (or the one the test
      // gives), then the Unicode name.
      std::string field(1, '\x01');
      field += le32(m.unicode_path_crc.value_or(crc_of(m.name)));
      field += *m.unicode_path;
      if (zip_file_extra_field_set(za, i, kUnicodePathStandIn, ZIP_EXTRA_FIELD_NEW,
                                   reinterpret_cast<const zip_uint8_t*>(field.data()),
                                   static_cast<zip_uint16_t>(field.size()), ZIP_FL_CENTRAL))
        fail("extra field");
    }
    if (m.zip64) {
      // Sixteen zero bytes make room for the two 64-bit sizes written after close.
      std::string room(16, '\0');
      if (zip_file_extra_field_set(za, i, kZip64StandIn, ZIP_EXTRA_FIELD_NEW,
                                   reinterpret_cast<const zip_uint8_t*>(room.data()), 16, ZIP_FL_CENTRAL))
        fail("extra field");
    }
  }
  if (zip_close(za) != 0) fail("close");

  std::string b = read_all(path);
  ZipLayout layout = layout_of(b);
  // Members are paired with central records by position: the k-th added with the k-th found.
  for (std::size_t k = 0; k < members_.size() && k < layout.members.size(); ++k) {
    const ZipMember& m = members_[k];
    std::uint64_t c = layout.members[k].central_offset, l = layout.members[k].local_offset;
    std::uint16_t c_name = get16(b, c + 28), c_extra = get16(b, c + 30);
    if (m.unicode_path) {
      std::uint64_t e = find_extra(b, c + 46 + c_name, c_extra, kUnicodePathStandIn);
      put16(b, e, 0x7075);
    }
    if (m.zip64) {
      std::uint64_t e = find_extra(b, c + 46 + c_name, c_extra, kZip64StandIn);
      put16(b, e, 0x0001);
      // The 32-bit sizes from the central record are copied into the field as 64-bit values. Then
      // every size in both headers is set to all ones (local sizes at offsets 18 and 22), so
      // readers must take them from the zip64 fields.
      put64(b, e + 4, get32(b, c + 24));   // uncompressed
      put64(b, e + 12, get32(b, c + 20));  // compressed
      put32(b, c + 20, 0xFFFFFFFF);
      put32(b, c + 24, 0xFFFFFFFF);
      put32(b, l + 18, 0xFFFFFFFF);
      put32(b, l + 22, 0xFFFFFFFF);
    }
    if (m.no_utf8_flag) {
      // Bit 0x0800 of the general-purpose flags is the UTF-8 name flag. It is cleared in the
      // central record at offset 8 and in the local header at offset 6.
      put16(b, c + 8, get16(b, c + 8) & ~0x0800);
      put16(b, l + 6, get16(b, l + 6) & ~0x0800);
    }
  }
  // Replaces the end record with a zip64 end record, its locator and an end record whose counts,
  // size and offset are all ones, so readers must follow the locator. cd_size is the byte distance
  // from the central directory to the old end record.
  if (zip64_end_) {
    std::uint64_t eocd = layout.end_record_offset;
    std::uint64_t count = layout.members.size();
    std::uint64_t cd = layout.central_directory_offset, cd_size = eocd - cd;
    std::string tail("PK\x06\x06", 4);
    // 44 is the size of the record after its first 12 bytes: 56 bytes minus the signature and the
    // size field.
    tail += le64(44) + le16(45) + le16(45) + le32(0) + le32(0) + le64(count) + le64(count) + le64(cd_size) + le64(cd);
    // Locator: disk 0, the offset of the zip64 record (where the old end record began), and one
    // disk in total.
    tail += std::string("PK\x06\x07", 4) + le32(0) + le64(eocd) + le32(1);
    tail += std::string("PK\x05\x06", 4) + le16(0) + le16(0) + le16(0xFFFF) + le16(0xFFFF) + le32(0xFFFFFFFF) +
            le32(0xFFFFFFFF) + le16(0);
    // Cutting at eocd drops the old end record and any comment after it before the new tail is
    // appended.
    b.resize(eocd);
    b += tail;
  }
  write_all(path, b);
}

ZipLayout read_layout(const fs::path& path) { return layout_of(read_all(path)); }

void patch_file(const fs::path& path, std::uint64_t offset, std::string_view bytes) {
  std::string b = read_all(path);
  // A patch must fit inside the current bytes; it never makes the file longer.
  if (offset + bytes.size() > b.size()) throw std::runtime_error("patch past the end");
  b.replace(offset, bytes.size(), bytes);
  write_all(path, b);
}

void set_declared_size(const fs::path& path, std::size_t member, std::uint32_t size) {
  ZipLayout layout = read_layout(path);
  const auto& m = layout.members.at(member);
  // Both headers get the new size in their uncompressed-size field, at offset 24 in the central
  // record and 22 in the local header; a member whose local header is at 0 has that field at byte
  // 22.
  patch_file(path, m.central_offset + 24, le32(size));
  patch_file(path, m.local_offset + 22, le32(size));
}

void truncate_file(const fs::path& path, std::uint64_t size) { fs::resize_file(path, size); }

}  // namespace zelv::test
