#pragma once

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace carvelin {

// An output file being written. It takes its name only once it is
// complete: until then a file of that name stays as it was. (A name that
// leads to a stream, a FIFO or a device, takes the bytes as they come.)
class FileWriter {
 public:
  // Without Commit, throws away what was written.
  virtual ~FileWriter() = default;
  // Throws FileError.
  virtual void Write(std::string_view bytes) = 0;
  // Puts the file in place under its name, replacing one that stood
  // there; throws FileError.
  virtual void Commit() = 0;
};

// A directory of its own beside an output, where a library that writes
// its files itself (GDAL) makes them. They take their names beside the
// output only once all are complete.
class StagingDirectory {
 public:
  // Without Commit, removes the directory with everything in it.
  virtual ~StagingDirectory() = default;
  virtual const std::string& path() const = 0;
  // Moves every file in it beside the output, under its own name,
  // replacing any that stood there; throws FileError.
  virtual void Commit() = 0;
  // Gives its file of the output's own name that name, complete, unless a
  // file of that name is there by now: then returns false and leaves it
  // alone. The staging's other files are thrown away. Throws FileError.
  virtual bool CommitNew() = 0;
};

// An input that is read from its beginning as often as a writer needs it.
class InputFile {
 public:
  using Pieces = std::function<void(std::string_view piece)>;

  virtual ~InputFile() = default;
  // Hands its bytes, from its beginning, to `piece` a piece at a time;
  // throws FileError.
  virtual void ReadPieces(const Pieces& piece) = 0;
};

// The files of the companion programs, whole as the operator sees them:
// an input is read a piece at a time, so that a file of any size takes
// little memory, and an output appears complete or not at all.
class WholeFiles {
 public:
  using Pieces = InputFile::Pieces;

  virtual ~WholeFiles() = default;
  // Hands the bytes of `name`, from its beginning, to `piece` a piece at a
  // time; throws FileError, MissingFileError when there is no such file.
  virtual void ReadPieces(const std::string& name, const Pieces& piece) = 0;
  // The same for a file that may be missing, such as one that belongs
  // beside another: false, nothing read, when nothing of the name is there.
  // Anything but a regular file (a directory, a FIFO, a device) is refused
  // with FileError at once, never waited for.
  virtual bool ReadFileIfThere(const std::string& name, const Pieces& piece) = 0;
  // `name` to be read more than once, opened at its first reading. Here
  // read again by name each time; on the disk a FIFO, a pipe or a
  // terminal, which cannot give their bytes twice, are kept the first time.
  virtual std::unique_ptr<InputFile> Reread(const std::string& name);
  // Starts the output `name`; throws FileError.
  virtual std::unique_ptr<FileWriter> Create(const std::string& name) = 0;
  // A directory for the files of the output `name`; throws FileError.
  virtual std::unique_ptr<StagingDirectory> Stage(const std::string& name) = 0;

  // The bytes of `name` at once, for a file known to be small.
  std::string Read(const std::string& name) {
    std::string bytes;
    ReadPieces(name, [&](std::string_view piece) { bytes += piece; });
    return bytes;
  }
  // Creates or replaces `name` with `bytes`.
  void Write(const std::string& name, std::string_view bytes) {
    const std::unique_ptr<FileWriter> writer = Create(name);
    writer->Write(bytes);
    writer->Commit();
  }
};

// A file that could not be read or written, with the name and the reason.
class FileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A file to be read that is not there at all, or whose name no file can
// have.
class MissingFileError : public FileError {
 public:
  using FileError::FileError;
};

inline std::unique_ptr<InputFile> WholeFiles::Reread(const std::string& name) {
  class ByName : public InputFile {
   public:
    ByName(WholeFiles& files, const std::string& name) : files_(files), name_(name) {}
    void ReadPieces(const Pieces& piece) override { files_.ReadPieces(name_, piece); }

   private:
    WholeFiles& files_;
    std::string name_;
  };
  return std::make_unique<ByName>(*this, name);
}

}  // namespace carvelin
