#include "platform/posix_whole_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>
#include <string_view>

namespace carvelin {
namespace {

// Large enough that the system calls cost nothing beside the reading of
// what they bring, small enough to be nothing beside the program.
constexpr std::size_t kPieceSize = 1 << 16;

[[noreturn]] void Fail(const std::string& what, const std::string& name, int error = errno) {
  throw FileError(what + " " + name + ": " + std::strerror(error));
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
  // Closes it now; the error close reports, or 0.
  int Close() {
    const int result = close(fd_);
    fd_ = -1;
    return result == 0 ? 0 : errno;
  }

 private:
  int fd_;
};

// The permissions a newly created file gets: everyone's, less the umask.
mode_t NewFileMode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

class PosixFileWriter : public FileWriter {
 public:
  PosixFileWriter(const std::string& name, std::string temporary, int fd)
      : name_(name), temporary_(std::move(temporary)), fd_(fd) {}
  ~PosixFileWriter() override {
    if (!committed_) unlink(temporary_.c_str());
  }

  // Writers hand on small pieces (a record, a path element): they are
  // gathered into pieces of a size that a system call is worth.
  void Write(std::string_view bytes) override {
    buffer_ += bytes;
    if (buffer_.size() >= kPieceSize) WriteBuffer();
  }

  void Commit() override {
    WriteBuffer();
    if (fchmod(fd_.get(), NewFileMode()) != 0) Fail("cannot write", name_);
    if (const int error = fd_.Close()) Fail("cannot write", name_, error);
    if (rename(temporary_.c_str(), name_.c_str()) != 0) Fail("cannot create", name_);
    committed_ = true;
  }

 private:
  void WriteBuffer() {
    std::string_view bytes = buffer_;
    while (!bytes.empty()) {
      const ssize_t written = write(fd_.get(), bytes.data(), bytes.size());
      if (written < 0 && errno == EINTR) continue;
      if (written < 0) Fail("cannot write", name_);
      bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    buffer_.clear();
  }

  std::string name_;
  std::string temporary_;
  Descriptor fd_;
  std::string buffer_;
  bool committed_ = false;
};

// The part of `name` up to its last slash, and the rest.
std::pair<std::string, std::string> DirectoryAndBase(const std::string& name) {
  const std::size_t slash = name.rfind('/');
  if (slash == std::string::npos) return {"", name};
  return {name.substr(0, slash + 1), name.substr(slash + 1)};
}

class PosixStagingDirectory : public StagingDirectory {
 public:
  PosixStagingDirectory(const std::string& name, std::string directory, std::string path)
      : name_(name), directory_(std::move(directory)), path_(std::move(path)) {}
  ~PosixStagingDirectory() override {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }

  const std::string& path() const override { return path_; }

  void Commit() override {
    try {
      for (const auto& entry : std::filesystem::directory_iterator(path_)) {
        const std::string file = entry.path().filename().string();
        if (rename(entry.path().c_str(), (directory_ + file).c_str()) != 0) Fail("cannot create", directory_ + file);
      }
    } catch (const std::filesystem::filesystem_error& error) {
      throw FileError("cannot write " + name_ + ": " + error.code().message());
    }
  }

 private:
  std::string name_;
  std::string directory_;
  std::string path_;
};

}  // namespace

void PosixWholeFiles::ReadPieces(const std::string& name, const Pieces& piece) {
  Descriptor fd(open(name.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) Fail("cannot read", name);
  std::string buffer(kPieceSize, '\0');
  for (;;) {
    const ssize_t got = read(fd.get(), buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) Fail("cannot read", name);
    if (got == 0) return;
    piece(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
  }
}

std::unique_ptr<FileWriter> PosixWholeFiles::Create(const std::string& name) {
  const auto [directory, base] = DirectoryAndBase(name);
  // Beside the name, so that the rename stays on one file system.
  std::string temporary = directory + "." + base + ".XXXXXX";
  const int fd = mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) Fail("cannot create", name);
  return std::make_unique<PosixFileWriter>(name, std::move(temporary), fd);
}

std::unique_ptr<StagingDirectory> PosixWholeFiles::Stage(const std::string& name) {
  const auto [directory, base] = DirectoryAndBase(name);
  std::string path = directory + "." + base + ".XXXXXX";
  if (mkdtemp(path.data()) == nullptr) Fail("cannot create", name);
  return std::make_unique<PosixStagingDirectory>(name, directory, std::move(path));
}

}  // namespace carvelin
