#include "platform/error.h"

#include <cerrno>
#include <cstring>
#include <utility>

namespace carvelin {
namespace {

struct CodeMessage {
  int code;
  const char* message;
};

constexpr CodeMessage kMessages[] = {
    {kIllegalFunctionCall, "Illegal function call"},
    {kSystemError, "System error"},
    {kBadFileNameOrNumber, "Bad file name or number"},
    {kFileNotFound, "File not found"},
    {kDeviceIoError, "Device I/O error"},
    {kFileAlreadyExists, "File already exists"},
    {kDiskFull, "Disk full"},
    {kBadFileName, "Bad file name"},
    {kDeviceUnavailable, "Device unavailable"},
    {kCommBufferOverflow, "Communication-buffer overflow"},
    {kPermissionDenied, "Permission denied"},
    {kDiskNotReady, "Disk not ready"},
    {kRenameAcrossDisks, "Rename across disks"},
    {kPathFileAccessError, "Path/File access error"},
    {kPathNotFound, "Path not found"},
};

struct ErrnoCode {
  int err;
  int code;
};

// How system errors become error codes. Only a failure that truly is one of
// the trap's kinds may get its code: the trap retries some of them, and a
// retry of a failure nobody foresaw (an illegal seek on a FIFO, a stale
// handle) would fail again for ever.
constexpr ErrnoCode kErrnoCodes[] = {
    {ENOENT, kFileNotFound},        // a missing file (rename: see PosixFileSystem)
    {ENOTDIR, kPathNotFound},       // a path component is not a directory
    {EEXIST, kFileAlreadyExists},   // rename onto an existing name
    {ENOTEMPTY, kFileAlreadyExists},
    {EXDEV, kRenameAcrossDisks},    // rename onto another file system
    {ENOSPC, kDiskFull},
    {EDQUOT, kDiskFull},
    {EFBIG, kDiskFull},
    {ENAMETOOLONG, kBadFileName},
    {EINVAL, kBadFileName},         // rename into itself and similar
    {EISDIR, kPathFileAccessError},
    {EACCES, kPathFileAccessError},
    {EPERM, kPathFileAccessError},
    {EROFS, kPathFileAccessError},
    {ETXTBSY, kPathFileAccessError},
    {EBUSY, kPathFileAccessError},
    {ELOOP, kPathFileAccessError},
    {ENOMEDIUM, kDiskNotReady},     // removable medium taken out
    {EAGAIN, kDiskNotReady},
    {EIO, kDeviceIoError},
    {ENXIO, kDeviceIoError},
    {ENODEV, kDeviceIoError},
    {EMFILE, kPathFileAccessError},
    {ENFILE, kPathFileAccessError},
};

}  // namespace

std::string StandardMessage(int code) {
  for (const auto& entry : kMessages) {
    if (entry.code == code) return entry.message;
  }
  return "Unprintable error";
}

PlatformError::PlatformError(int code, std::string detail, std::string reason)
    : std::runtime_error(detail.empty() ? StandardMessage(code)
                                        : StandardMessage(code) + ": " + detail),
      code_(code),
      detail_(std::move(detail)),
      reason_(std::move(reason)) {}

int ErrorCodeForErrno(int err) {
  for (const auto& entry : kErrnoCodes) {
    if (entry.err == err) return entry.code;
  }
  return kSystemError;
}

void ThrowErrno(int err, const std::string& subject) {
  const std::string reason = std::strerror(err);
  throw PlatformError(ErrorCodeForErrno(err), subject + ": " + reason, reason);
}

}  // namespace carvelin
