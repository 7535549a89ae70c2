#include "platform/posix_file_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <utility>

#include "platform/error.h"
#include "platform/interrupt.h"

namespace carvelin {
namespace {

class PosixWritableFile : public WritableFile {
 public:
  PosixWritableFile(int fd, std::string name) : fd_(fd), name_(std::move(name)) {}
  ~PosixWritableFile() override {
    if (fd_ >= 0) close(fd_);
  }
  PosixWritableFile(const PosixWritableFile&) = delete;
  PosixWritableFile& operator=(const PosixWritableFile&) = delete;

  void Write(std::string_view text) override {
    if (fd_ < 0) throw PlatformError(kBadFileNameOrNumber, name_ + ": the file is closed");
    const off_t start = lseek(fd_, 0, SEEK_CUR);
    if (start < 0) ThrowErrno(errno, name_);
    const int err = WriteAll(fd_, text);
    if (err == 0) return;
    // Whatever part of the text reached the file goes again, so that the
    // caller can make the same write once the cause is removed.
    if (ftruncate(fd_, start) == 0) lseek(fd_, start, SEEK_SET);
    ThrowErrno(err, name_);
  }

  void Close() override {
    if (fd_ < 0) return;
    // The descriptor is gone after close() whatever it reports, so a retry
    // after a failure has nothing left to do.
    const int result = close(fd_);
    fd_ = -1;
    if (result != 0) ThrowErrno(errno, name_);
  }

 private:
  int fd_;
  std::string name_;
};

// Returns 0 or the errno of the failure.
int RenameWithoutReplacing(const std::string& from, const std::string& to) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // The file system does not know the flag. A new link never replaces an
  // existing name either; the old name goes once the new one stands.
  if (link(from.c_str(), to.c_str()) != 0) return errno;
  if (unlink(from.c_str()) != 0) {
    const int err = errno;
    unlink(to.c_str());
    return err;
  }
  return 0;
}

bool SameFile(const std::string& first, const std::string& second) {
  struct stat first_status;
  struct stat second_status;
  return stat(first.c_str(), &first_status) == 0 && stat(second.c_str(), &second_status) == 0 &&
         first_status.st_dev == second_status.st_dev && first_status.st_ino == second_status.st_ino;
}

}  // namespace

std::unique_ptr<WritableFile> PosixFileSystem::Create(const std::string& name) {
  const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) ThrowErrno(errno, name);
  return std::make_unique<PosixWritableFile>(fd, name);
}

void PosixFileSystem::Rename(const std::string& from, const std::string& to) {
  const int err = RenameWithoutReplacing(from, to);
  if (err == 0 || (err == EEXIST && SameFile(from, to))) return;
  // A missing name is either the file itself or the directory that the new
  // name puts it in.
  if (err == ENOENT && !Exists(from)) ThrowErrno(err, from);
  const std::string subject = from + " -> " + to;
  if (err == ENOENT) throw PlatformError(kPathNotFound, subject + ": " + std::strerror(err));
  ThrowErrno(err, subject);
}

void PosixFileSystem::Delete(const std::string& name) {
  if (unlink(name.c_str()) != 0) ThrowErrno(errno, name);
}

bool PosixFileSystem::Exists(const std::string& name) {
  struct stat status;
  return lstat(name.c_str(), &status) == 0;
}

}  // namespace carvelin
