#include "core/importer/zip_archive.hpp"

#include <zip.h>

#include <optional>
#include <string>

#include "i18n/i18n.hpp"

namespace zelv::importer {
namespace {

// The cases a user meets with a file picked by mistake or cut short, said in the user's language
// instead of the reader's English.
std::optional<std::string> human_text(int code) {
  switch (code) {
    case ZIP_ER_NOZIP: return i18n::tr("это не zip-архив");
    case ZIP_ER_INCONS: return i18n::tr("архив повреждён или скачан не до конца");
    case ZIP_ER_MULTIDISK: return i18n::tr("архив разбит на несколько частей");
    case ZIP_ER_NOPASSWD:
    case ZIP_ER_WRONGPASSWD:
    case ZIP_ER_ENCRNOTSUPP: return i18n::tr("архив защищён паролем");
    default: return std::nullopt;
  }
}

// The reader's error texts for the cases it reports without a message of its own.
bool is_io_code(int code) {
  switch (code) {
    case ZIP_ER_SEEK:
    case ZIP_ER_READ:
    case ZIP_ER_OPEN:
    case ZIP_ER_TELL: return true;
    default: return false;
  }
}

// The reader's text for data that does not match the size the archive declares.
ZipError inconsistent() { return ZipError{*human_text(ZIP_ER_INCONS), {}}; }

}  // namespace

ZipError from_zip_error(zip_error* err) {
  ZipError out;
  out.text = human_text(zip_error_code_zip(err)).value_or(zip_error_strerror(err));
  if (zip_error_system_type(err) == ZIP_ET_SYS && zip_error_code_system(err) != 0)
    out.io = std::error_code(zip_error_code_system(err), std::generic_category());
  return out;
}

fsutil::FsError zip_error_to_fs(const ZipError& e) {
  if (e.io) return fsutil::to_fs_error(e.io);
  return fsutil::FsError::other(e.text);
}

ZipMemberReader::~ZipMemberReader() {
  if (file_) zip_fclose(file_);
}

std::expected<std::size_t, ZipError> ZipMemberReader::read(void* buf, std::size_t n) {
  if (ended_ || n == 0) return 0;
  auto fail = [&]() -> std::unexpected<ZipError> {
    zip_error_t* err = zip_file_get_error(file_);
    ZipError e = from_zip_error(err);
    if (!is_io_code(zip_error_code_zip(err))) e.io.clear();
    return std::unexpected(std::move(e));
  };
  if (remaining_ == 0) {
    // The declared size is reached: the data must end here. Reading on lets the library check
    // the CRC-32 at the end; one byte more means the member lies about its size.
    char probe;
    zip_int64_t r = zip_fread(file_, &probe, 1);
    if (r < 0) return fail();
    if (r > 0) return std::unexpected(inconsistent());
    ended_ = true;
    return 0;
  }
  if (n > remaining_) n = static_cast<std::size_t>(remaining_);
  zip_int64_t r = zip_fread(file_, buf, n);
  if (r < 0) return fail();
  if (r == 0) return std::unexpected(inconsistent());
  remaining_ -= static_cast<std::uint64_t>(r);
  return static_cast<std::size_t>(r);
}

ZipArchive::~ZipArchive() {
  if (za_) zip_discard(za_);
}

ZipError ZipArchive::last_error() const {
  zip_error_t* err = zip_get_error(za_);
  ZipError e = from_zip_error(err);
  if (!is_io_code(zip_error_code_zip(err))) e.io.clear();
  return e;
}

std::expected<std::unique_ptr<ZipArchive>, ZipError> ZipArchive::open(const std::filesystem::path& path) {
  zip_error_t err;
  zip_error_init(&err);
  zip_t* za = nullptr;
  if (zip_source_t* src = zip_source_file_create(path.c_str(), 0, -1, &err)) {
    za = zip_open_from_source(src, ZIP_RDONLY, &err);
    if (!za) zip_source_free(src);
  }
  if (!za) {
    ZipError e = from_zip_error(&err);
    if (!is_io_code(zip_error_code_zip(&err))) e.io.clear();
    zip_error_fini(&err);
    return std::unexpected(std::move(e));
  }
  zip_error_fini(&err);
  return std::unique_ptr<ZipArchive>(new ZipArchive(za));
}

std::uint64_t ZipArchive::member_count() const {
  zip_int64_t n = zip_get_num_entries(za_, 0);
  return n < 0 ? 0 : static_cast<std::uint64_t>(n);
}

std::expected<ZipArchive::MemberInfo, ZipError> ZipArchive::member_info(std::uint64_t index) {
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat_index(za_, index, ZIP_FL_ENC_RAW, &st) != 0) return std::unexpected(last_error());
  MemberInfo info;
  if (st.valid & ZIP_STAT_NAME) info.raw_name = st.name;
  if (st.valid & ZIP_STAT_SIZE) info.size = st.size;
  if (st.valid & ZIP_STAT_CRC) info.crc = st.crc;
  zip_uint8_t opsys = 0;
  zip_uint32_t attributes = 0;
  if (zip_file_get_external_attributes(za_, index, 0, &opsys, &attributes) == 0 && opsys == ZIP_OPSYS_UNIX)
    info.link = ((attributes >> 16) & 0170000u) == 0120000u;  // S_IFMT, S_IFLNK
  return info;
}

std::expected<void, ZipError> ZipArchive::locate(std::uint64_t index) {
  // Raw access (no decryption, no decompression) reads the local header on the first read and
  // finds the data after it: encrypted members and unknown methods are only refused when their
  // bytes are asked for.
  zip_file_t* f = zip_fopen_index(za_, index, ZIP_FL_ENCRYPTED);
  if (!f) return std::unexpected(last_error());
  char probe;
  zip_int64_t r = zip_fread(f, &probe, 1);
  std::expected<void, ZipError> result;
  if (r < 0) {
    zip_error_t* err = zip_file_get_error(f);
    ZipError e = from_zip_error(err);
    if (!is_io_code(zip_error_code_zip(err))) e.io.clear();
    result = std::unexpected(std::move(e));
  }
  zip_fclose(f);
  return result;
}

std::expected<ZipMemberReader, ZipError> ZipArchive::open_member(std::uint64_t index) {
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat_index(za_, index, 0, &st) != 0) return std::unexpected(last_error());
  zip_file_t* f = zip_fopen_index(za_, index, 0);
  if (!f) return std::unexpected(last_error());
  return ZipMemberReader(f, (st.valid & ZIP_STAT_SIZE) ? st.size : 0);
}

}  // namespace zelv::importer
