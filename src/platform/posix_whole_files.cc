#include "platform/posix_whole_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "platform/interrupt.h"

namespace carvelin {
namespace {

[[noreturn]] void Fail(const std::string& what, const std::string& name, int err) {
  throw FileError(what + " " + name + ": " + std::strerror(err));
}

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;

  int get() const { return fd_; }
  // Closes it now, for close(2)'s own report of a failed write; 0 or errno.
  int Close() {
    const int result = close(fd_);
    fd_ = -1;
    return result == 0 ? 0 : errno;
  }

 private:
  int fd_;
};

// A few attempts at a free name, in case an earlier run of the same process
// id left its file behind.
constexpr int kMostNameAttempts = 100;

// A file's name that goes with the file, unless it is kept.
struct RemovedUnlessKept {
  ~RemovedUnlessKept() {
    if (!path.empty()) unlink(path.c_str());
  }
  std::string path;
};

// The bytes of one output on their way: a new file beside the output's
// name, in the same directory so that renaming it cannot cross file
// systems, complete on the disk once made; removed unless Replace() puts it
// in the name's place.
class PendingFile {
 public:
  explicit PendingFile(const FileBytes& file) : name_(file.name) {
    Descriptor fd(CreateBeside());
    KeepPermissionsOfTheFileReplaced(fd.get());
    int err = WriteAll(fd.get(), file.bytes);
    // On the disk before it takes the name, so that a crash of the system
    // leaves the old file or the new one, not an empty one.
    if (err == 0 && fsync(fd.get()) != 0 && errno != EINVAL) err = errno;
    const int close_err = fd.Close();
    if (err == 0) err = close_err;
    if (err != 0) Fail("cannot write", name_, err);
  }

  void Replace() {
    if (rename(temporary_.path.c_str(), name_.c_str()) != 0) Fail("cannot write", name_, errno);
    temporary_.path.clear();
  }

 private:
  int CreateBeside() {
    for (int attempt = 0;; ++attempt) {
      const std::string path =
          name_ + "." + std::to_string(getpid()) + "-" + std::to_string(attempt) + ".tmp";
      const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
      if (fd >= 0) {
        temporary_.path = path;
        return fd;
      }
      if (errno != EEXIST || attempt == kMostNameAttempts) Fail("cannot create", name_, errno);
    }
  }

  // A file kept private stays private. When the new one cannot take the
  // old one's permissions (another user's file), it has the usual ones.
  void KeepPermissionsOfTheFileReplaced(int fd) const {
    struct stat replaced;
    if (lstat(name_.c_str(), &replaced) == 0 && S_ISREG(replaced.st_mode)) {
      (void)fchmod(fd, replaced.st_mode & 07777);
    }
  }

  std::string name_;
  RemovedUnlessKept temporary_;
};

}  // namespace

PosixWholeFiles::PosixWholeFiles() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGXFSZ, &ignore, &previous_file_size_action_);
}

PosixWholeFiles::~PosixWholeFiles() { sigaction(SIGXFSZ, &previous_file_size_action_, nullptr); }

std::string PosixWholeFiles::Read(const std::string& name) {
  const Descriptor fd(open(name.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) Fail("cannot read", name, errno);
  std::string bytes;
  char buffer[1 << 16];
  for (;;) {
    const ssize_t got = read(fd.get(), buffer, sizeof buffer);
    if (got == 0) return bytes;
    if (got > 0) {
      bytes.append(buffer, static_cast<std::size_t>(got));
    } else if (errno != EINTR) {
      Fail("cannot read", name, errno);
    }
  }
}

void PosixWholeFiles::Write(const std::string& name, std::string_view bytes) {
  WriteAll({{name, bytes}});
}

void PosixWholeFiles::WriteAll(const std::vector<FileBytes>& files) {
  std::vector<std::unique_ptr<PendingFile>> pending;
  for (const FileBytes& file : files) pending.push_back(std::make_unique<PendingFile>(file));
  for (const std::unique_ptr<PendingFile>& file : pending) file->Replace();
}

}  // namespace carvelin
