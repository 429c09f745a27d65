/*
 * Checks how platform error codes map to FsErrorKind. Windows codes go through
 * classify_windows_error and errno values through classify_io_error. to_fs_error keeps the kind
 * and appends the numeric code to the message.
 */
#include <gtest/gtest.h>

#include <cerrno>

#include "core/fsutil/fsutil.hpp"
#include "platform/errors.hpp"

using zelv::fsutil::FsErrorKind;

TEST(ErrorClassification, WindowsCodes) {
  struct Case {
    std::uint32_t code;
    FsErrorKind kind;
  };
  // Busy, DiskFull and NotFound each cover several codes, while 87 and 0 both fall to Other.
  const Case cases[] = {
      {5, FsErrorKind::Busy},       {32, FsErrorKind::Busy},     {33, FsErrorKind::Busy},
      {303, FsErrorKind::Busy},     {1224, FsErrorKind::Busy},   {39, FsErrorKind::DiskFull},
      {112, FsErrorKind::DiskFull}, {2, FsErrorKind::NotFound},  {3, FsErrorKind::NotFound},
      {15, FsErrorKind::NotFound},  {53, FsErrorKind::NotFound}, {67, FsErrorKind::NotFound},
      {87, FsErrorKind::Other},     {0, FsErrorKind::Other},
  };
  for (const auto& c : cases) EXPECT_EQ(zelv::fsutil::classify_windows_error(c.code), c.kind) << c.code;
}

TEST(ErrorClassification, Errno) {
  struct Case {
    int err;
    FsErrorKind kind;
  };
  // The permission errors EACCES and EPERM count as Busy, alongside EBUSY and ETXTBSY. Both
  // running out of space and running out of quota count as DiskFull.
  const Case cases[] = {
      {EACCES, FsErrorKind::Busy},     {EPERM, FsErrorKind::Busy},       {EBUSY, FsErrorKind::Busy},
      {ETXTBSY, FsErrorKind::Busy},    {ENOSPC, FsErrorKind::DiskFull},  {EDQUOT, FsErrorKind::DiskFull},
      {ENOENT, FsErrorKind::NotFound}, {ENOTDIR, FsErrorKind::NotFound}, {EINVAL, FsErrorKind::Other},
      {EIO, FsErrorKind::Other},
  };
  for (const auto& c : cases)
    EXPECT_EQ(zelv::fsutil::classify_io_error({c.err, std::generic_category()}), c.kind) << c.err;
}

TEST(ErrorClassification, MessageCarriesCode) {
  auto e = zelv::fsutil::to_fs_error({ENOENT, std::generic_category()});
  EXPECT_EQ(e.kind, FsErrorKind::NotFound);
  // The text is the system message followed by "(os error N)", with N taken from the error code.
  EXPECT_EQ(e.text, "No such file or directory (os error 2)");
}
