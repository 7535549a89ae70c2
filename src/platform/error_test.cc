#include "platform/error.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

namespace carvelin {
namespace {

TEST(ErrorCodeTest, SystemErrorsOfTheTrapsKindsGetTheirCodes) {
  const std::pair<int, int> cases[] = {
      {ENOENT, kFileNotFound},       {ENOTDIR, kPathNotFound},   {EEXIST, kFileAlreadyExists},
      {EXDEV, kRenameAcrossDisks},   {ENOSPC, kDiskFull},        {EFBIG, kDiskFull},
      {ENOMEDIUM, kDiskNotReady},    {EIO, kDeviceIoError},      {ENAMETOOLONG, kBadFileName},
      {EISDIR, kPathFileAccessError}, {EACCES, kPathFileAccessError},
  };
  for (const auto& [err, code] : cases) EXPECT_EQ(ErrorCodeForErrno(err), code) << err;
}

// A failure that no code stands for must not pass for a device error, which
// the trap retries: these would fail again at every retry.
TEST(ErrorCodeTest, OtherSystemErrorsEndTheRunWithTheSystemsReason) {
  struct Case {
    int err;
    const char* what;
  };
  const Case cases[] = {
      {ESPIPE, "System error: Carvelin.asc: Illegal seek"},
      {ESTALE, "System error: Carvelin.asc: Stale file handle"},
      {EMLINK, "System error: Carvelin.asc: Too many links"},
      {EOVERFLOW, "System error: Carvelin.asc: Value too large for defined data type"},
      {EINTR, "System error: Carvelin.asc: Interrupted system call"},
  };
  for (const Case& c : cases) {
    try {
      ThrowErrno(c.err, "Carvelin.asc");
    } catch (const PlatformError& error) {
      EXPECT_EQ(error.code(), kSystemError);
      EXPECT_EQ(std::string(error.what()), c.what);
    }
  }
}

TEST(ErrorCodeTest, TheReasonIsTheSystemsOrTheStandardMessage) {
  try {
    ThrowErrno(EISDIR, "maps");
  } catch (const PlatformError& error) {
    EXPECT_EQ(error.reason(), "Is a directory");
    EXPECT_EQ(error.detail(), "maps: Is a directory");
  }
  EXPECT_EQ(PlatformError(kDiskFull, "Carvelin.asc").reason(), "Disk full");
}

}  // namespace
}  // namespace carvelin
