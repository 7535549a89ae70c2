#include "platform/posix_file_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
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

bool SameNode(const struct stat& first, const struct stat& second) {
  return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

bool SameDirectory(const std::filesystem::path& first, const std::filesystem::path& second) {
  const auto directory = [](const std::filesystem::path& name) {
    return name.has_parent_path() ? name.parent_path().string() : std::string(".");
  };
  struct stat first_status;
  struct stat second_status;
  return stat(directory(first).c_str(), &first_status) == 0 &&
         stat(directory(second).c_str(), &second_status) == 0 &&
         SameNode(first_status, second_status);
}

// Whether `to` is the very name `from` ("./Carvelin.asc", or another case
// of it on a file system that ignores case), not just the same file: a hard
// link under another name is a file of its own to the operator, and one that
// the next job must not empty.
bool SameName(const std::string& from, const struct stat& from_status, const std::string& to,
              const struct stat& to_status) {
  if (!SameNode(from_status, to_status)) return false;
  if (from_status.st_nlink == 1) return true;
  const std::filesystem::path from_path(from);
  const std::filesystem::path to_path(to);
  return from_path.filename() == to_path.filename() && SameDirectory(from_path, to_path);
}

// Why the existing `to` stopped the renaming of `from`: nothing, when it is
// the same name; a refused name, when it is a directory ("." and "/"
// included); otherwise a file of that name exists.
void ThrowUnlessSameName(const std::string& from, const std::string& to) {
  const std::string subject = from + " -> " + to;
  struct stat from_status;
  struct stat to_status;
  if (lstat(to.c_str(), &to_status) != 0) ThrowErrno(errno, subject);
  if (lstat(from.c_str(), &from_status) == 0 && SameName(from, from_status, to, to_status)) return;
  ThrowErrno(S_ISDIR(to_status.st_mode) ? EISDIR : EEXIST, subject);
}

}  // namespace

// Whatever stands under the name goes first, and the file is then made
// anew, never opened: opening would empty the target of a symbolic link
// (or create a file where a dangling one points), empty a file that the
// operator keeps under another name as a hard link, or block on a FIFO.
std::unique_ptr<WritableFile> PosixFileSystem::Create(const std::string& name) {
  for (;;) {
    const int fd =
        open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) return std::make_unique<PosixWritableFile>(fd, name);
    if (errno != EEXIST) ThrowErrno(errno, name);
    if (unlink(name.c_str()) != 0 && errno != ENOENT) ThrowErrno(errno, name);
  }
}

void PosixFileSystem::Rename(const std::string& from, const std::string& to) {
  const int err = RenameWithoutReplacing(from, to);
  if (err == 0) return;
  if (err == EEXIST) return ThrowUnlessSameName(from, to);
  // A missing name is either the file itself or the directory that the new
  // name puts it in.
  if (err == ENOENT && !Exists(from)) ThrowErrno(err, from);
  const std::string subject = from + " -> " + to;
  if (err == ENOENT) throw PlatformError(kPathNotFound, subject + ": " + std::strerror(err));
  ThrowErrno(err, subject);
}

bool PosixFileSystem::KeepAsBackup(const std::string& name, const std::string& backup) {
  struct stat status;
  if (lstat(name.c_str(), &status) != 0) {
    if (errno == ENOENT) return false;
    ThrowErrno(errno, name);
  }
  if (!S_ISREG(status.st_mode) || status.st_size == 0) return false;
  if (rename(name.c_str(), backup.c_str()) != 0) ThrowErrno(errno, name + " -> " + backup);
  return true;
}

void PosixFileSystem::Delete(const std::string& name) {
  if (unlink(name.c_str()) != 0) ThrowErrno(errno, name);
}

bool PosixFileSystem::Exists(const std::string& name) {
  struct stat status;
  return lstat(name.c_str(), &status) == 0;
}

}  // namespace carvelin
