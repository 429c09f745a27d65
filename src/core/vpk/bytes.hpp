#pragma once
// Little-endian fields and NUL-terminated strings of VPK trees, with bounds checks.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zelv::vpk {

// The field at `pos`, or none when it does not lie wholly inside `buf`. Inline: the tree parser
// reads five fields per entry.
inline std::optional<std::uint32_t> read_u32(std::string_view buf, std::size_t pos) {
  if (pos > buf.size() || buf.size() - pos < 4) return std::nullopt;
  auto b = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(buf[pos + i])); };
  return b(0) | (b(1) << 8) | (b(2) << 16) | (b(3) << 24);
}
inline std::optional<std::uint16_t> read_u16(std::string_view buf, std::size_t pos) {
  if (pos > buf.size() || buf.size() - pos < 2) return std::nullopt;
  auto b = [&](std::size_t i) { return static_cast<unsigned>(static_cast<unsigned char>(buf[pos + i])); };
  return static_cast<std::uint16_t>(b(0) | (b(1) << 8));
}

// The bytes from `pos` up to the next NUL that lies before `limit` (clamped to the buffer); `pos`
// moves behind the NUL. None, with `pos` unchanged, when there is no such NUL.
std::optional<std::string_view> read_cstr(std::string_view buf, std::size_t limit, std::size_t& pos);

// Appends the text's bytes and one NUL; an empty text appends a lone NUL (a list end).
void push_cstr(std::string& buf, std::string_view text);
void push_u32(std::string& buf, std::uint32_t v);
void push_u16(std::string& buf, std::uint16_t v);
// Appends one entry record without preload bytes (CRC, preload size 0, archive, offset, size,
// terminator) in one step.
void push_entry_record(std::string& buf, std::uint32_t crc, std::uint16_t archive, std::uint32_t offset,
                       std::uint32_t size);

}  // namespace zelv::vpk
