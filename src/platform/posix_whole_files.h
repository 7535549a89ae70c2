#pragma once

#include <signal.h>

#include <memory>
#include <string>

#include "platform/whole_files.h"

namespace carvelin {

// The companion programs' files on the disk. An output is written into a
// new file beside its name and put in its place only once it is complete:
// a failure half-way (the disk full, a file size limit) leaves the previous
// file exactly as it was and no new file behind, a file kept under another
// name (a hard link) keeps its bytes, and a symbolic link of that name is
// replaced itself, its target left alone. A file that is replaced keeps
// its permissions. A staging directory, too, is made beside the output, so
// that its files move by a rename.
//
// A name that leads to no regular file but to a FIFO, a device or a socket,
// and the names of the program's own open files (/dev/stdout, /dev/stderr,
// /dev/fd/N, /proc/self/fd/N) are never replaced: an output is written
// into them as a stream, as cat would write it, and the files of a staging
// directory are refused them by name and kind.
//
// A stop request (see StopSignals) ends any reading, writing or wait for
// the other end of a FIFO with Interrupted, and no output is put in place
// after one.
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
  void ReadPieces(const std::string& name, const Pieces& piece) override;
  bool ReadFileIfThere(const std::string& name, const Pieces& piece) override;
  // What is not a regular file is kept, the first time, in a file of no
  // name in the temporary directory ($TMPDIR, else /tmp).
  std::unique_ptr<InputFile> Reread(const std::string& name) override;
  std::unique_ptr<FileWriter> Create(const std::string& name) override;
  std::unique_ptr<StagingDirectory> Stage(const std::string& name) override;

 private:
  struct sigaction previous_file_size_action_;
};

// Gives `from` the name `to` unless a file of that name is there; 0 or
// errno (EEXIST when one is). A file system that cannot rename so gives the
// file the second name `to` as well.
int MoveUnlessTaken(const std::string& from, const std::string& to);

}  // namespace carvelin
