/*
 * Reads and writes the little-endian integers and NUL-ended strings of a VPK tree; every
 * multi-byte value is stored least significant byte first.
 */
#include "core/vpk/bytes.hpp"

#include <cstring>

#include "core/vpk/vpk.hpp"

namespace zelv::vpk {

std::optional<std::string_view> read_cstr(std::string_view buf, std::size_t limit, std::size_t& pos) {
  // A limit past the buffer is clamped so memchr never scans beyond the data.
  if (limit > buf.size()) limit = buf.size();
  if (pos >= limit) return std::nullopt;
  const void* nul = std::memchr(buf.data() + pos, 0, limit - pos);
  if (!nul) return std::nullopt;
  std::size_t end = static_cast<std::size_t>(static_cast<const char*>(nul) - buf.data());
  std::string_view s = buf.substr(pos, end - pos);
  // The cursor skips the NUL, so the next read starts at the following string.
  pos = end + 1;
  return s;
}

void push_cstr(std::string& buf, std::string_view text) {
  buf.append(text);
  buf.push_back('\0');
}

void push_u32(std::string& buf, std::uint32_t v) {
  // 0x11223344 is appended as the bytes 44 33 22 11.
  for (int i = 0; i < 4; ++i) buf.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

void push_u16(std::string& buf, std::uint16_t v) {
  buf.push_back(static_cast<char>(v & 0xFF));
  buf.push_back(static_cast<char>(v >> 8));
}

void push_entry_record(std::string& buf, std::uint32_t crc, std::uint16_t archive, std::uint32_t offset,
                       std::uint32_t size) {
  char r[kEntryRecordSize];
  auto put = [&r](std::size_t at, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) r[at + static_cast<std::size_t>(i)] = static_cast<char>(v >> (8 * i));
  };
  put(0, crc, 4);
  // The preload size is always written as zero, so no preload bytes follow the record.
  put(4, 0, 2);
  put(6, archive, 2);
  put(8, offset, 4);
  put(12, size, 4);
  // The terminator at offset 16 is what readers check to accept a record.
  put(16, kEntryTerminator, 2);
  buf.append(r, sizeof r);
}

}  // namespace zelv::vpk
