#pragma once

#include <signal.h>

#include <memory>
#include <string>

#include "platform/whole_files.h"

namespace carvelin {

// The companion programs' files on the disk. An output is written into a
// new file beside its name and renamed onto it when complete, so that a
// failure half-way leaves the old file, and a symbolic link of that name
// is replaced rather than written through. A staging directory, too, is
// made beside the output, so that its files move by a rename. An output
// is on the disk before it takes its name, so that a crash of the system
// leaves the old file or the new one; a file that is replaced keeps its
// permissions, and a file kept under another name (a hard link) its bytes.
//
// While one lives, SIGXFSZ is ignored: a write beyond the file size limit
// fails with the system's reason instead of killing the program.
class PosixWholeFiles : public WholeFiles {
 public:
  PosixWholeFiles();
  ~PosixWholeFiles() override;
  PosixWholeFiles(const PosixWholeFiles&) = delete;
  PosixWholeFiles& operator=(const PosixWholeFiles&) = delete;

  void ReadPieces(const std::string& name, const Pieces& piece) override;
  std::unique_ptr<FileWriter> Create(const std::string& name) override;
  std::unique_ptr<StagingDirectory> Stage(const std::string& name) override;

 private:
  struct sigaction previous_file_size_action_;
};

}  // namespace carvelin
