#include "platform/posix_watched_file.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <string_view>
#include <utility>

#include "platform/error.h"
#include "platform/interrupt.h"

namespace carvelin {
namespace {

// What the directory tells about its names, and about itself going away.
constexpr std::uint32_t kDirectoryEvents = IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_CREATE |
                                           IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                           IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
// What the file tells when it is reached through a link from elsewhere.
constexpr std::uint32_t kFileEvents = IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB;
// What the directory above tells of the names in it: the directory's own
// going (its removal tells nothing to its own watch while it is still in
// use, as the working directory of a program), or, once it has gone, of a
// name that may lead to it again; and of itself going too.
constexpr std::uint32_t kAncestorEvents = IN_CREATE | IN_MOVED_TO | IN_DELETE | IN_MOVED_FROM |
                                          IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
// What tells that a watched directory no longer stands at its path.
constexpr std::uint32_t kGone = IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED;

// Owns the descriptor, so status and bytes keep coming from the file once opened, even after
// another takes its name.
class PosixOpenedFile : public OpenedFile {
 public:
  PosixOpenedFile(int fd, std::string name) : fd_(fd), name_(std::move(name)) {}
  ~PosixOpenedFile() override { close(fd_); }
  PosixOpenedFile(const PosixOpenedFile&) = delete;
  PosixOpenedFile& operator=(const PosixOpenedFile&) = delete;

  FileStatus Status() const override {
    struct stat status {};
    if (fstat(fd_, &status) != 0) ThrowErrno(errno, name_);
    // Device and inode together tell one file from another; growth changes neither.
    return {{status.st_dev, status.st_ino},
            static_cast<std::uint64_t>(status.st_size),
            std::chrono::system_clock::time_point(
                std::chrono::duration_cast<std::chrono::system_clock::duration>(
                    std::chrono::seconds(status.st_mtim.tv_sec) +
                    std::chrono::nanoseconds(status.st_mtim.tv_nsec)))};
  }

  std::string Read(std::uint64_t offset, std::size_t most) override {
    std::string bytes(most, '\0');
    std::size_t got = 0;
    // pread may return less than asked, so it repeats until `most` bytes or the end: from offset 9
    // of an 11-byte file, asking for 100 yields 2.
    while (got < most) {
      const ssize_t n = pread(fd_, bytes.data() + got, most - got, static_cast<off_t>(offset + got));
      if (n == 0) break;
      if (n < 0) {
        if (errno == EINTR) continue;
        ThrowErrno(errno, name_);
      }
      got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);
    return bytes;
  }

 private:
  int fd_;
  std::string name_;
};

// Which directory stands at `path` now; none when none does.
std::optional<FileIdentity> IdentityOf(const std::string& path) {
  struct stat status {};
  if (stat(path.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) return std::nullopt;
  return FileIdentity{status.st_dev, status.st_ino};
}

}  // namespace

PosixWatchedFile::PosixWatchedFile(std::string name) : name_(std::move(name)) {
  const std::filesystem::path path(name_);
  base_name_ = path.filename().string();
  const std::string directory = path.has_parent_path() ? path.parent_path().string() : ".";
  const std::filesystem::path absolute = std::filesystem::absolute(path);
  path_ = absolute.string();
  directory_ = absolute.parent_path().string();
  inotify_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (inotify_ < 0) ThrowErrno(errno, "inotify");
  directory_watch_ = inotify_add_watch(inotify_, directory_.c_str(), kDirectoryEvents);
  if (directory_watch_ < 0) {
    const int err = errno;
    close(inotify_);
    ThrowErrno(err, directory);
  }
  directory_identity_ = IdentityOf(directory_);
  WatchAbove();
}

PosixWatchedFile::~PosixWatchedFile() { close(inotify_); }

std::unique_ptr<OpenedFile> PosixWatchedFile::Open() {
  // Not blocking: a FIFO under the name must not hang the open.
  const int fd = open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    if (errno == ENOENT) return nullptr;
    ThrowErrno(errno, name_);
  }
  auto file = std::make_unique<PosixOpenedFile>(fd, name_);
  struct stat status {};
  if (fstat(fd, &status) != 0) ThrowErrno(errno, name_);
  if (S_ISDIR(status.st_mode)) ThrowErrno(EISDIR, name_);
  if (!S_ISREG(status.st_mode)) {
    throw PlatformError(kPathFileAccessError, name_ + ": not a regular file", "not a regular file");
  }
  // A watch of its own for the file: the directory's watch does not see
  // writes that reach it through a link from another directory. The watch
  // of a file that has left the name goes.
  const int watch = inotify_add_watch(inotify_, path_.c_str(), kFileEvents);
  if (watch != file_watch_ && file_watch_ >= 0 && file_watch_ != directory_watch_) {
    inotify_rm_watch(inotify_, file_watch_);
  }
  file_watch_ = watch;
  return file;
}

void PosixWatchedFile::WaitForChange() {
  while (!TakeEvents()) WaitForEvents(inotify_, POLLIN);
}

bool PosixWatchedFile::TakeEvents() {
  bool changed = false;
  bool look_for_directory = false;
  alignas(inotify_event) char buffer[16 * 1024];
  for (;;) {
    const ssize_t length = read(inotify_, buffer, sizeof buffer);
    if (length < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN) break;
      ThrowErrno(errno, "inotify");
    }
    for (ssize_t at = 0; at < length;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      // An overflowed queue may have dropped one of ours.
      if ((event->mask & IN_Q_OVERFLOW) != 0) changed = look_for_directory = true;
      if (event->wd == directory_watch_) {
        if ((event->mask & kGone) != 0) {
          // A directory renamed away keeps its watch, which would follow it.
          if ((event->mask & IN_IGNORED) == 0) inotify_rm_watch(inotify_, directory_watch_);
          directory_watch_ = -1;
          look_for_directory = true;
        }
        if (event->len == 0 || std::string_view(event->name) == base_name_) changed = true;
      } else if (event->wd == ancestor_watch_) {
        if (directory_watch_ >= 0 && IdentityOf(directory_) != directory_identity_) {
          inotify_rm_watch(inotify_, directory_watch_);
          directory_watch_ = -1;
          changed = true;
        }
        look_for_directory = true;
      } else if (event->wd == file_watch_) {
        changed = true;
      }
    }
  }
  if (look_for_directory && directory_watch_ < 0 && FindDirectory()) changed = true;
  return changed;
}

bool PosixWatchedFile::FindDirectory() {
  // The directory is tried again once a nearer one above it is watched: it
  // may have come back in between.
  for (;;) {
    directory_watch_ = inotify_add_watch(inotify_, directory_.c_str(), kDirectoryEvents);
    const int above = ancestor_watch_;
    WatchAbove();
    if (directory_watch_ >= 0) {
      directory_identity_ = IdentityOf(directory_);
      return true;
    }
    if (ancestor_watch_ == above) return false;
  }
}

void PosixWatchedFile::WatchAbove() {
  std::filesystem::path above = directory_;
  int watch = -1;
  while (watch < 0 && above.has_relative_path()) {
    above = above.parent_path();
    watch = inotify_add_watch(inotify_, above.c_str(), kAncestorEvents);
  }
  if (ancestor_watch_ >= 0 && ancestor_watch_ != watch) inotify_rm_watch(inotify_, ancestor_watch_);
  ancestor_watch_ = watch;
}

}  // namespace carvelin
