#include "platform/posix_whole_files.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <utility>

#include "platform/interrupt.h"

namespace carvelin {
namespace {

// Large enough that the system calls cost nothing beside the reading or
// writing of what they carry, small enough to be nothing beside the program.
constexpr std::size_t kPieceSize = 1 << 16;

// A few attempts at a free name, in case an earlier run of the same process
// id left its file behind.
constexpr int kMostNameAttempts = 100;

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

// A file kept private stays private. When the new one cannot take the old
// one's permissions (another user's file), it has the usual ones.
void KeepPermissionsOfTheFileReplaced(int fd, const std::string& name) {
  struct stat replaced;
  if (lstat(name.c_str(), &replaced) == 0 && S_ISREG(replaced.st_mode)) {
    (void)fchmod(fd, replaced.st_mode & 07777);
  }
}

// On the disk before it takes its name, so that a crash of the system
// leaves the old file or the new one, not an empty one; 0 or errno.
int Synchronize(int fd) { return fsync(fd) != 0 && errno != EINVAL ? errno : 0; }

// The part of `name` up to its last slash, and the rest.
std::pair<std::string, std::string> DirectoryAndBase(const std::string& name) {
  const std::size_t slash = name.rfind('/');
  if (slash == std::string::npos) return {"", name};
  return {name.substr(0, slash + 1), name.substr(slash + 1)};
}

// An output on its way: a new file beside the output's name, in the same
// directory so that renaming it cannot cross file systems; removed unless
// Commit puts it in the name's place.
class PosixFileWriter : public FileWriter {
 public:
  explicit PosixFileWriter(const std::string& name) : name_(name), fd_(CreateBeside()) {
    KeepPermissionsOfTheFileReplaced(fd_.get(), name_);
  }
  ~PosixFileWriter() override {
    if (!temporary_.empty()) unlink(temporary_.c_str());
  }

  // Writers hand on small pieces (a record, a path element): they are
  // gathered into pieces of a size that a system call is worth.
  void Write(std::string_view bytes) override {
    buffer_ += bytes;
    if (buffer_.size() >= kPieceSize) WriteBuffer();
  }

  void Commit() override {
    WriteBuffer();
    int err = Synchronize(fd_.get());
    const int close_err = fd_.Close();
    if (err == 0) err = close_err;
    if (err != 0) Fail("cannot write", name_, err);
    if (rename(temporary_.c_str(), name_.c_str()) != 0) Fail("cannot write", name_, errno);
    temporary_.clear();
  }

 private:
  int CreateBeside() {
    for (int attempt = 0;; ++attempt) {
      const std::string path =
          name_ + "." + std::to_string(getpid()) + "-" + std::to_string(attempt) + ".tmp";
      const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
      if (fd >= 0) {
        temporary_ = path;
        return fd;
      }
      if (errno != EEXIST || attempt == kMostNameAttempts) Fail("cannot create", name_, errno);
    }
  }

  void WriteBuffer() {
    if (const int error = WriteAll(fd_.get(), buffer_)) Fail("cannot write", name_, error);
    buffer_.clear();
  }

  std::string name_;
  std::string temporary_;
  Descriptor fd_;
  std::string buffer_;
};

class PosixStagingDirectory : public StagingDirectory {
 public:
  PosixStagingDirectory(const std::string& name, std::string directory, std::string path)
      : name_(name), directory_(std::move(directory)), path_(std::move(path)) {}
  ~PosixStagingDirectory() override {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }

  const std::string& path() const override { return path_; }

  bool CommitNew() override {
    const std::string staged = path_ + "/" + name_.substr(directory_.size());
    {
      const Descriptor fd(open(staged.c_str(), O_RDONLY | O_CLOEXEC));
      if (fd.get() < 0) Fail("cannot write", name_, errno);
      if (const int err = Synchronize(fd.get())) Fail("cannot write", name_, err);
    }
    const int err = MoveUnlessTaken(staged, name_);
    if (err == EEXIST) return false;
    if (err != 0) Fail("cannot write", name_, err);
    return true;
  }

  // Every file complete on the disk before the first takes its name.
  void Commit() override {
    std::vector<std::string> files;
    try {
      for (const auto& entry : std::filesystem::directory_iterator(path_)) {
        files.push_back(entry.path().filename().string());
      }
    } catch (const std::filesystem::filesystem_error& error) {
      throw FileError("cannot write " + name_ + ": " + error.code().message());
    }
    for (const std::string& file : files) {
      const Descriptor fd(open((path_ + "/" + file).c_str(), O_RDONLY | O_CLOEXEC));
      if (fd.get() < 0) Fail("cannot write", directory_ + file, errno);
      KeepPermissionsOfTheFileReplaced(fd.get(), directory_ + file);
      if (const int err = Synchronize(fd.get())) Fail("cannot write", directory_ + file, err);
    }
    for (const std::string& file : files) {
      if (rename((path_ + "/" + file).c_str(), (directory_ + file).c_str()) != 0) {
        Fail("cannot write", directory_ + file, errno);
      }
    }
  }

 private:
  std::string name_;
  std::string directory_;
  std::string path_;
};

}  // namespace

int MoveUnlessTaken(const std::string& from, const std::string& to) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL) return errno;
  return link(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

PosixWholeFiles::PosixWholeFiles() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGXFSZ, &ignore, &previous_file_size_action_);
}

PosixWholeFiles::~PosixWholeFiles() { sigaction(SIGXFSZ, &previous_file_size_action_, nullptr); }

void PosixWholeFiles::ReadPieces(const std::string& name, const Pieces& piece) {
  const Descriptor fd(open(name.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) Fail("cannot read", name, errno);
  std::string buffer(kPieceSize, '\0');
  for (;;) {
    const ssize_t got = read(fd.get(), buffer.data(), buffer.size());
    if (got == 0) return;
    if (got > 0) {
      piece(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
    } else if (errno != EINTR) {
      Fail("cannot read", name, errno);
    }
  }
}

std::unique_ptr<FileWriter> PosixWholeFiles::Create(const std::string& name) {
  return std::make_unique<PosixFileWriter>(name);
}

std::unique_ptr<StagingDirectory> PosixWholeFiles::Stage(const std::string& name) {
  const auto [directory, base] = DirectoryAndBase(name);
  std::string path = directory + "." + base + ".XXXXXX";
  if (mkdtemp(path.data()) == nullptr) Fail("cannot create", name, errno);
  return std::make_unique<PosixStagingDirectory>(name, directory, std::move(path));
}

}  // namespace carvelin
