#pragma once

#include <memory>
#include <string>

#include "platform/watched_file.h"

namespace carvelin {

// The file by its name, watched with inotify: the directory that holds the
// name (for the file coming, going and being replaced) and the file itself
// (for writes through a symbolic link). No polling: a wait sleeps in the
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

 private:
  // Whether the events waiting hold one of the watched file.
  bool TakeEvents();

  std::string name_;
  std::string base_name_;
  int inotify_ = -1;
  int directory_watch_ = -1;
  int file_watch_ = -1;
};

}  // namespace carvelin
