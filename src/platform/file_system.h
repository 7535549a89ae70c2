#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace carvelin {

// A file open for writing. Every write goes to the disk before it returns.
class WritableFile {
 public:
  virtual ~WritableFile() = default;
  // Appends `text`. On failure throws PlatformError (71 disk not ready,
  // 61 disk full, ...) and leaves the file as it was before the call, so
  // that the same write can simply be made again.
  virtual void Write(std::string_view text) = 0;
  // Closes the file; throws as Write does. Closing twice does nothing.
  virtual void Close() = 0;
};

// The files of the current directory; names may carry a directory path.
class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // Creates `name` as a new, empty file and opens it for writing. Whatever
  // stood under the name goes first: a link's target, a file kept under
  // another name and a device are never written to.
  virtual std::unique_ptr<WritableFile> Create(const std::string& name) = 0;
  // Gives the file `from` the name `to`, which may lie in another directory.
  // Never replaces another file: an existing `to` throws 58, also when it
  // is another name (a link) of the same file; a directory throws 75. A `to`
  // that is the name `from` itself succeeds and changes nothing. A missing
  // `from` throws 53, a missing directory of `to` 76, another file system 74.
  virtual void Rename(const std::string& from, const std::string& to) = 0;
  // Gives `name`, when it is a regular file that holds anything, the name
  // `backup`, replacing a file that stood under it, and returns true. A
  // missing or empty file, or a link, FIFO or device under `name`, stays
  // as it is (false). Throws as Rename does.
  virtual bool KeepAsBackup(const std::string& name, const std::string& backup) = 0;
  // Deletes `name`; a missing file throws 53.
  virtual void Delete(const std::string& name) = 0;
  // Whether `name` exists; never fails.
  virtual bool Exists(const std::string& name) = 0;
};

}  // namespace carvelin
