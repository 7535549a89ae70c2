#include "platform/posix_whole_files.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <optional>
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
  const std::string message = what + " " + name + ": " + std::strerror(err);
  // No file can have a name too long to be one.
  if (err == ENOENT || err == ENAMETOOLONG) throw MissingFileError(message);
  throw FileError(message);
}

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  Descriptor& operator=(Descriptor&& other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
  }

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

// Opens `path`, waiting as long as open(2) waits (a FIFO for its other
// end) unless a stop is requested; the descriptor, or -1 with errno.
int OpenInterruptibly(const std::string& path, int flags, mode_t mode = 0) {
  for (;;) {
    const int fd = open(path.c_str(), flags, mode);
    if (fd >= 0 || errno != EINTR) return fd;
    ThrowIfStopRequested();
  }
}

// Hands what `fd` holds from where it stands to its end to `piece`. A FIFO,
// a pipe or a terminal is waited for as WaitForEvents waits, so that a stop
// request ends the wait.
void ReadToTheEnd(int fd, const std::string& name, const WholeFiles::Pieces& piece) {
  struct stat status;
  const bool stream = fstat(fd, &status) == 0 && (S_ISFIFO(status.st_mode) || S_ISCHR(status.st_mode) ||
                                                  S_ISSOCK(status.st_mode));
  std::string buffer(kPieceSize, '\0');
  for (;;) {
    ThrowIfStopRequested();
    if (stream) WaitForEvents(fd, POLLIN);
    const ssize_t got = read(fd, buffer.data(), buffer.size());
    if (got == 0) return;
    if (got > 0) {
      piece(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
    } else if (errno != EINTR) {
      Fail("cannot read", name, errno);
    }
  }
}

// The descriptor that a name of the program's own open files stands for:
// /dev/stdout, /dev/stderr, /dev/fd/N, /proc/self/fd/N.
std::optional<int> DescriptorNamed(std::string_view name) {
  if (name == "/dev/stdout") return 1;
  if (name == "/dev/stderr") return 2;
  for (const std::string_view directory : {"/dev/fd/", "/proc/self/fd/"}) {
    if (!name.starts_with(directory)) continue;
    const std::string_view number = name.substr(directory.size());
    int fd = -1;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), fd);
    if (error == std::errc() && end == number.data() + number.size() && !number.empty()) return fd;
  }
  return std::nullopt;
}

// What an output's name leads to when it is no file to be replaced, but
// takes the output as a stream, as it would take the output of cat.
struct StreamNode {
  std::string kind;  // "a FIFO", for messages
  std::optional<int> descriptor;
};

std::optional<StreamNode> StreamNamed(const std::string& name) {
  if (const std::optional<int> fd = DescriptorNamed(name)) {
    return StreamNode{"the open file descriptor " + std::to_string(*fd), fd};
  }
  struct stat status;
  if (stat(name.c_str(), &status) != 0) return std::nullopt;
  if (S_ISFIFO(status.st_mode)) return StreamNode{"a FIFO", {}};
  if (S_ISCHR(status.st_mode)) return StreamNode{"a character device", {}};
  if (S_ISBLK(status.st_mode)) return StreamNode{"a block device", {}};
  if (S_ISSOCK(status.st_mode)) return StreamNode{"a socket", {}};
  return std::nullopt;
}

// Files made in place and renamed over `name` must not replace a node
// that is no regular file.
void RefuseStream(const std::string& name) {
  if (const std::optional<StreamNode> node = StreamNamed(name)) {
    throw FileError("cannot write " + name + ": " + node->kind + ", not a regular file");
  }
}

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

// An output written straight into what its name leads to, as cat writes:
// a FIFO, a device, the program's standard output. What was written stays
// written if the output fails half-way.
class PosixStreamWriter : public FileWriter {
 public:
  PosixStreamWriter(const std::string& name, int fd) : name_(name), fd_(fd) {}

  // Writers hand on small pieces (a record, a path element): they are
  // gathered into pieces of a size that a system call is worth.
  void Write(std::string_view bytes) override {
    buffer_ += bytes;
    if (buffer_.size() >= kPieceSize) WriteBuffer();
  }

  void Commit() override {
    WriteBuffer();
    if (const int err = fd_.Close()) Fail("cannot write", name_, err);
  }

 protected:
  void WriteBuffer() {
    ThrowIfStopRequested();
    if (const int error = WriteAll(fd_.get(), buffer_)) Fail("cannot write", name_, error);
    buffer_.clear();
  }

  std::string name_;
  Descriptor fd_;

 private:
  std::string buffer_;
};

// A descriptor of its own for the stream; one opened by its name does not
// block, so that WriteAll waits for a slow reader as it waits for input,
// where a stop request ends the wait.
int OpenStream(const std::string& name, const StreamNode& node) {
  if (node.descriptor) {
    const int fd = fcntl(*node.descriptor, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) Fail("cannot write", name, errno);
    return fd;
  }
  const int fd = OpenInterruptibly(name, O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) Fail("cannot write", name, errno);
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  return fd;
}

// A new file beside `name`, in the same directory so that renaming it
// cannot cross file systems: its name and descriptor.
std::pair<std::string, int> CreateBeside(const std::string& name) {
  for (int attempt = 0;; ++attempt) {
    std::string path = name + "." + std::to_string(getpid()) + "-" + std::to_string(attempt) + ".tmp";
    const int fd = OpenInterruptibly(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) return {std::move(path), fd};
    if (errno != EEXIST || attempt == kMostNameAttempts) Fail("cannot create", name, errno);
  }
}

// An output on its way: a new file beside its name, removed unless Commit
// puts it in the name's place.
class PosixFileWriter : public PosixStreamWriter {
 public:
  PosixFileWriter(const std::string& name, std::pair<std::string, int> beside)
      : PosixStreamWriter(name, beside.second), temporary_(std::move(beside.first)) {
    KeepPermissionsOfTheFileReplaced(fd_.get(), name_);
  }
  ~PosixFileWriter() override {
    if (!temporary_.empty()) unlink(temporary_.c_str());
  }

  void Commit() override {
    WriteBuffer();
    int err = Synchronize(fd_.get());
    const int close_err = fd_.Close();
    if (err == 0) err = close_err;
    if (err != 0) Fail("cannot write", name_, err);
    ThrowIfStopRequested();
    if (rename(temporary_.c_str(), name_.c_str()) != 0) Fail("cannot write", name_, errno);
    temporary_.clear();
  }

 private:
  std::string temporary_;
};

// An input, opened at its first reading. A regular file is read again from
// its beginning; what anything else gives is kept in a file of no name in
// the temporary directory as it is read the first time, and read from there
// after.
class PosixInputFile : public InputFile {
 public:
  explicit PosixInputFile(const std::string& name) : name_(name), fd_(-1), kept_(-1) {}

  void ReadPieces(const Pieces& piece) override {
    if (fd_.get() >= 0) return ReadAgain(fd_, piece);
    if (kept_.get() >= 0) return ReadAgain(kept_, piece);
    Descriptor fd(OpenInterruptibly(name_, O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) Fail("cannot read", name_, errno);
    struct stat status;
    if (fstat(fd.get(), &status) == 0 && S_ISREG(status.st_mode)) {
      fd_ = std::move(fd);
      return ReadToTheEnd(fd_.get(), name_, piece);
    }
    Descriptor kept(Keep());
    ReadToTheEnd(fd.get(), name_, [&](std::string_view bytes) {
      if (const int err = WriteAll(kept.get(), bytes)) Fail("cannot keep a copy of", name_, err);
      piece(bytes);
    });
    kept_ = std::move(kept);
  }

 private:
  int Keep() const {
    const std::string directory = std::filesystem::temp_directory_path().string();
    const int fd = open(directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0) Fail("cannot keep a copy of", name_ + " in " + directory, errno);
    return fd;
  }

  void ReadAgain(const Descriptor& fd, const Pieces& piece) const {
    if (lseek(fd.get(), 0, SEEK_SET) != 0) Fail("cannot read", name_, errno);
    ReadToTheEnd(fd.get(), name_, piece);
  }

  std::string name_;
  Descriptor fd_;
  Descriptor kept_;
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
    ThrowIfStopRequested();
    std::vector<std::string> files;
    try {
      for (const auto& entry : std::filesystem::directory_iterator(path_)) {
        files.push_back(entry.path().filename().string());
      }
    } catch (const std::filesystem::filesystem_error& error) {
      throw FileError("cannot write " + name_ + ": " + error.code().message());
    }
    for (const std::string& file : files) {
      RefuseStream(directory_ + file);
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
  const Descriptor fd(OpenInterruptibly(name, O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) Fail("cannot read", name, errno);
  ReadToTheEnd(fd.get(), name, piece);
}

bool PosixWholeFiles::ReadFileIfThere(const std::string& name, const Pieces& piece) {
  // Opened without waiting for a FIFO's other end, then looked at.
  const Descriptor fd(OpenInterruptibly(name, O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  // A name too long for any file names none.
  if (fd.get() < 0 && (errno == ENOENT || errno == ENAMETOOLONG)) return false;
  if (fd.get() < 0) Fail("cannot read", name, errno);
  struct stat status;
  if (fstat(fd.get(), &status) != 0) Fail("cannot read", name, errno);
  if (S_ISDIR(status.st_mode)) Fail("cannot read", name, EISDIR);
  if (!S_ISREG(status.st_mode)) {
    const std::optional<StreamNode> node = StreamNamed(name);
    throw FileError("cannot read " + name + ": " + (node ? node->kind : std::string("no regular file")) +
                    ", not a regular file");
  }
  fcntl(fd.get(), F_SETFL, fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
  ReadToTheEnd(fd.get(), name, piece);
  return true;
}

std::unique_ptr<InputFile> PosixWholeFiles::Reread(const std::string& name) {
  return std::make_unique<PosixInputFile>(name);
}

std::unique_ptr<FileWriter> PosixWholeFiles::Create(const std::string& name) {
  if (const std::optional<StreamNode> node = StreamNamed(name)) {
    return std::make_unique<PosixStreamWriter>(name, OpenStream(name, *node));
  }
  return std::make_unique<PosixFileWriter>(name, CreateBeside(name));
}

std::unique_ptr<StagingDirectory> PosixWholeFiles::Stage(const std::string& name) {
  RefuseStream(name);
  const auto [directory, base] = DirectoryAndBase(name);
  std::string path = directory + "." + base + ".XXXXXX";
  if (mkdtemp(path.data()) == nullptr) Fail("cannot create", name, errno);
  return std::make_unique<PosixStagingDirectory>(name, directory, std::move(path));
}

}  // namespace carvelin
