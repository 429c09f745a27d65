/*
 * Writes mods as real VPK packages in a library folder and builds the records intake would make
 * for them. Each unit is one package holding one file, stored either inside the _dir file or in a
 * separate archive streamed from pseudo-random bytes, and the file's CRC-32 goes into its
 * directory entry. add_generated_mods writes every mod's files first and then adds all records in
 * one add_mods call; generated_library does that for a freshly loaded library.
 */
#include "support/generated_mods.hpp"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include <fmt/format.h>
#include <zlib.h>

#include "core/library/load.hpp"
#include "core/library/operations.hpp"
#include "support/temp_dir.hpp"
#include "support/vpk_builder.hpp"

namespace zelv::test {
namespace fs = std::filesystem;

namespace {

// Streams `size` bytes into `out` in 1 MiB chunks; answers their CRC-32.
std::uint32_t write_data(std::ofstream& out, std::uint64_t size, std::uint64_t seed) {
  std::string buf;
  // A null buffer gives the initial CRC value that later calls chain from.
  uLong crc = crc32(0L, Z_NULL, 0);
  for (std::uint64_t done = 0; done < size;) {
    // Only the last chunk is shorter: 2.5 MiB is written as 1, 1 and 0.5 MiB.
    buf.resize(static_cast<std::size_t>(std::min<std::uint64_t>(size - done, 1 << 20)));
    // Seeding each chunk by its offset keeps chunks from repeating the same bytes.
    fill_pseudo_random(buf, seed + done);
    crc = crc32(crc, reinterpret_cast<const Bytef*>(buf.data()), static_cast<uInt>(buf.size()));
    out.write(buf.data(), static_cast<std::streamsize>(buf.size()));
    done += buf.size();
  }
  return static_cast<std::uint32_t>(crc);
}

void write_unit(const fs::path& folder, const std::string& id, int unit, std::uint64_t archive_bytes,
                std::uint64_t seed) {
  const std::string stem = fmt::format("u{}", unit);
  // With no archive size, the small text is the file's content and is stored inside the _dir file.
  const bool in_dir = archive_bytes == 0;
  const std::string small = fmt::format("{} unit {}", id, unit);
  const std::uint64_t size = in_dir ? small.size() : archive_bytes;
  // The entry's size field has 32 bits.
  if (size > 0xFFFFFFFFull) throw std::invalid_argument("a generated unit holds at most 4 GiB");

  std::uint32_t crc = 0;
  if (!in_dir) {
    std::ofstream archive(folder / (stem + "_000.vpk"), std::ios::binary);
    crc = write_data(archive, archive_bytes, seed);
    // The stream is checked after writing, so a failed write throws instead of leaving a short
    // archive.
    if (!archive) throw std::runtime_error("cannot write a generated archive");
  } else {
    crc = crc32_of(small);
  }
  // The tree names the extension, then the path, then the file name, each ending in a null byte.
  std::string tree = std::string("vmat_c") + '\0' + "materials/" + id + '\0' + stem + '\0';
  // The entry after the name: CRC, preload size 0, archive index (kVpkInDir for data in the _dir
  // file, else archive 0, the _000 file), offset 0, size, and the 0xFFFF terminator.
  tree += le32(crc) + le16(0) + le16(in_dir ? kVpkInDir : 0) + le32(0) + le32(static_cast<std::uint32_t>(size)) +
          le16(0xFFFF);
  // Three empty strings end the name, path and extension lists.
  tree += std::string(3, '\0');
  std::ofstream dir(folder / (stem + "_dir.vpk"), std::ios::binary);
  dir << vpk_header(1, static_cast<std::uint32_t>(tree.size())) << tree;
  // In-dir data follows the tree directly, which offset 0 in the entry points to.
  if (in_dir) dir << small;
  if (!dir) throw std::runtime_error("cannot write a generated package");
}

}  // namespace

void fill_pseudo_random(std::string& buf, std::uint64_t seed) {
  // The added 1 keeps seed 0 from starting xorshift at zero, a state it never leaves.
  std::uint64_t x = seed * 0x9E3779B97F4A7C15ull + 1;
  for (std::size_t i = 0; i < buf.size(); i += 8) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    // The last copy takes only the bytes left, so sizes that are not a multiple of 8 work.
    std::memcpy(buf.data() + i, &x, std::min<std::size_t>(8, buf.size() - i));
  }
}

std::string generated_id(int n) { return fmt::format("gen_{:04}", n); }

library::ModRec write_generated_mod(const fs::path& library_dir, const std::string& id, const GeneratedMod& shape) {
  const fs::path folder = library_dir / id;
  fs::create_directories(folder);
  library::ModRec m;
  m.id = id;
  m.name = fmt::format("Мод {}", id);
  m.category = "other";
  m.categorySource = "user";
  for (int u = 1; u <= shape.units; ++u) {
    // Mixing the id's hash with the unit number gives each mod and unit different content.
    write_unit(folder, id, u, shape.archive_bytes, std::hash<std::string>{}(id) + static_cast<std::uint64_t>(u));
    library::Unit unit;
    unit.dir = fmt::format("u{}_dir.vpk", u);
    if (shape.archive_bytes) unit.parts.push_back(fmt::format("u{}_000.vpk", u));
    unit.files = 1;
    m.units.push_back(std::move(unit));
    // Only archive bytes count toward the size; in-dir units add nothing.
    m.size += shape.archive_bytes;
  }
  if (shape.maps) {
    write_file(folder / "maps" / (id + ".vpk"), "maps of " + id);
    m.hasMaps = true;
  }
  m.fileCount = static_cast<std::uint64_t>(shape.units);
  // The id's hash as 64 hex digits, zero-padded on the left.
  m.fingerprint = fmt::format("{:064x}", std::hash<std::string>{}(id));
  m.addedAt = 1700000000000LL;
  return m;
}

std::vector<std::string> add_generated_mods(library::Library& lib, int count, const GeneratedMod& shape, int first) {
  std::vector<library::ModRec> records;
  std::vector<std::string> ids;
  for (int n = first; n < first + count; ++n) {
    ids.push_back(generated_id(n));
    records.push_back(write_generated_mod(lib.library_dir, ids.back(), shape));
  }
  // The records are added only after every mod's folder has been written.
  library::add_mods(lib, std::move(records));
  return ids;
}

library::Library generated_library(const fs::path& data_dir, int count, const GeneratedMod& shape) {
  library::Library lib = library::load(data_dir);
  add_generated_mods(lib, count, shape);
  return lib;
}

}  // namespace zelv::test
