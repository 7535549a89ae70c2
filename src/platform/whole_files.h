#pragma once

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace carvelin {

// An output file being written. It takes its name only once it is
// complete: until then a file of that name stays as it was.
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

// The files of the companion programs, whole as the operator sees them:
// an input is read a piece at a time, so that a file of any size takes
// little memory, and an output appears complete or not at all.
class WholeFiles {
 public:
  using Pieces = std::function<void(std::string_view piece)>;

  virtual ~WholeFiles() = default;
  // Hands the bytes of `name`, from its beginning, to `piece` a piece at a
  // time; throws FileError, MissingFileError when there is no such file.
  virtual void ReadPieces(const std::string& name, const Pieces& piece) = 0;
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

// A file to read that is not there at all.
class MissingFileError : public FileError {
 public:
  using FileError::FileError;
};

}  // namespace carvelin
