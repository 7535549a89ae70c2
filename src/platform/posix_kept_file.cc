#include "platform/posix_kept_file.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace carvelin {
namespace {

[[noreturn]] void Fail(const std::string& what, const std::string& name, const std::string& reason) {
  throw FileError(what + " " + name + ": " + reason);
}

// Why a file of this type is no kept file, or nothing for a regular one.
const char* FaultOfType(mode_t mode) {
  if (S_ISREG(mode)) return nullptr;
  if (S_ISDIR(mode)) return std::strerror(EISDIR);
  if (S_ISFIFO(mode)) return "a FIFO, not a file";
  return "not a regular file";
}

// The file's name from the root, its directory's links followed, so that
// two programs that name it otherwise claim the same.
std::string AbsoluteName(const std::string& name) {
  std::error_code ignored;
  const std::filesystem::path path = std::filesystem::absolute(name, ignored);
  const std::filesystem::path directory = std::filesystem::weakly_canonical(path.parent_path(), ignored);
  return (directory / path.filename()).string();
}

}  // namespace

PosixKeptFile::PosixKeptFile(std::string name) : name_(std::move(name)) {}

PosixKeptFile::~PosixKeptFile() {
  if (claim_ >= 0) close(claim_);
}

bool PosixKeptFile::Claim() {
  if (claim_ >= 0) return true;
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // An abstract name begins with a zero byte; a long one is cut, which
  // leaves two files claimed alike only when their names' ends differ.
  const std::string claimed = "carvelin kept " + AbsoluteName(name_);
  const std::size_t length = std::min(claimed.size(), sizeof address.sun_path - 1);
  std::memcpy(address.sun_path + 1, claimed.data(), length);
  if (bind(fd, reinterpret_cast<const sockaddr*>(&address),
           static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + length)) != 0) {
    close(fd);
    return false;
  }
  claim_ = fd;
  return true;
}

std::optional<std::string> PosixKeptFile::Read() {
  // Opened without waiting, so that a FIFO of the name holds up nothing.
  const int fd = open(name_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0 && errno == ENOENT) return std::nullopt;
  if (fd < 0) Fail("cannot read", name_, std::strerror(errno));
  std::string bytes;
  struct stat status {};
  const char* fault = fstat(fd, &status) != 0 ? std::strerror(errno) : FaultOfType(status.st_mode);
  char piece[1 << 16];
  while (fault == nullptr) {
    const ssize_t got = read(fd, piece, sizeof piece);
    if (got == 0) break;
    if (got > 0) {
      bytes.append(piece, static_cast<std::size_t>(got));
    } else if (errno != EINTR) {
      fault = std::strerror(errno);
    }
  }
  close(fd);
  if (fault != nullptr) Fail("cannot read", name_, fault);
  return bytes;
}

void PosixKeptFile::Replace(std::string_view bytes) { files_.Write(name_, bytes); }

std::string PosixKeptFile::MoveAside() {
  for (int number = 1;; ++number) {
    const std::string aside = name_ + "." + std::to_string(number);
    const int err = MoveUnlessTaken(name_, aside);
    if (err == 0) {
      // A file system that linked it instead keeps the old name too.
      unlink(name_.c_str());
      return aside;
    }
    if (err != EEXIST) Fail("cannot move aside", name_, std::strerror(err));
  }
}

}  // namespace carvelin
