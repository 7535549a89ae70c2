#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/watched_file.h"

namespace carvelin {

// The file by its name, watched with inotify: the directory that holds the
// name (for the file coming, going and being replaced) and the file itself
// (for writes through a symbolic link), and the directory above the
// directory (for the directory's removal, which its own watch does not tell
// while it is still in use). A directory that is removed or renamed away is
// looked for again under its path (absolute, from the working directory at
// the start): the nearest directory above it that stands is watched until
// the path leads to a directory again. No polling: a wait sleeps in the
// kernel until an event comes.
class PosixWatchedFile : public WatchedFile {
 public:
  // Throws PlatformError when the name's directory cannot be watched.
  explicit PosixWatchedFile(std::string name);
  ~PosixWatchedFile() override;
  PosixWatchedFile(const PosixWatchedFile&) = delete;
  PosixWatchedFile& operator=(const PosixWatchedFile&) = delete;

  std::unique_ptr<OpenedFile> Open() override;
  void WaitForChange() override;
  bool DirectoryPresent() const override { return directory_watch_ >= 0; }

 private:
  // Whether the events waiting hold one of the watched file.
  bool TakeEvents();
  // Watches the directory again if it is back, and whether it is.
  bool FindDirectory();
  // Watches the directory above the directory, or while the directory is
  // gone the nearest one above it that stands.
  void WatchAbove();

  std::string name_;
  std::string base_name_;
  // The name and its directory by their absolute paths.
  std::string path_;
  std::string directory_;
  int inotify_ = -1;
  int directory_watch_ = -1;
  // Which directory is watched.
  std::optional<FileIdentity> directory_identity_;
  // The directory above it that is watched.
  int ancestor_watch_ = -1;
  int file_watch_ = -1;
};

}  // namespace carvelin
