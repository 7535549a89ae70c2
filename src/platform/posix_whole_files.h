#pragma once

// The companion programs' files on the disk, whole: read at once, written
// at once.
#include <signal.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/whole_files.h"

namespace carvelin {

// An output is written into a new file beside its name and put in its
// place only once it is complete: a failure half-way (the disk full, a
// file size limit) leaves the previous file exactly as it was and no new
// file behind, a file kept under another name (a hard link) keeps its
// bytes, and a symbolic link of that name is replaced itself, its target
// left alone. A file that is replaced keeps its permissions.
//
// While one lives, SIGXFSZ is ignored: a write beyond the file size limit
// fails with the system's reason instead of killing the program.
class PosixWholeFiles : public WholeFiles {
 public:
  PosixWholeFiles();
  ~PosixWholeFiles() override;
  PosixWholeFiles(const PosixWholeFiles&) = delete;
  PosixWholeFiles& operator=(const PosixWholeFiles&) = delete;

  // Any file that read(2) takes: a directory, say, fails with its reason.
  std::string Read(const std::string& name) override;
  void Write(const std::string& name, std::string_view bytes) override;
  // Replaces none of `files` until every one is complete.
  void WriteAll(const std::vector<FileBytes>& files) override;

 private:
  struct sigaction previous_file_size_action_;
};

}  // namespace carvelin
