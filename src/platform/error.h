#pragma once

#include <stdexcept>
#include <string>

namespace carvelin {

// The error codes a platform failure carries. The error trap decides on these
// codes alone what the operator sees and where the run resumes; no other code
// looks at them.
enum ErrorCode : int {
  kIllegalFunctionCall = 5,
  kSystemError = 51,
  kBadFileNameOrNumber = 52,
  kFileNotFound = 53,
  kDeviceIoError = 57,
  kFileAlreadyExists = 58,
  kDiskFull = 61,
  kBadFileName = 64,
  kDeviceUnavailable = 68,
  kCommBufferOverflow = 69,
  kPermissionDenied = 70,
  kDiskNotReady = 71,
  kRenameAcrossDisks = 74,
  kPathFileAccessError = 75,
  kPathNotFound = 76,
};

// The standard message of a code ("Disk full"), or "Unprintable error" for a
// code without one.
std::string StandardMessage(int code);

// A failure of the display, the keyboard, the serial port or the file system.
// `detail` names what failed and why in the operator's terms (a device path
// and the system's reason); it may be empty. `reason` is the why alone ("Is
// a directory"), for a message that has room for one line only.
class PlatformError : public std::runtime_error {
 public:
  PlatformError(int code, std::string detail = {}, std::string reason = {});
  int code() const { return code_; }
  const std::string& detail() const { return detail_; }
  // The reason given, or the code's standard message without one.
  std::string reason() const { return reason_.empty() ? StandardMessage(code_) : reason_; }

 private:
  int code_;
  std::string detail_;
  std::string reason_;
};

// The code for a POSIX errno. The one place where system errors become error
// codes; an errno without a code of its own is a system error (51), which
// ends the run with the system's reason.
int ErrorCodeForErrno(int err);

// Throws the PlatformError for errno `err`, with `subject` (a path or device)
// and the system's reason in its detail.
[[noreturn]] void ThrowErrno(int err, const std::string& subject);

}  // namespace carvelin
