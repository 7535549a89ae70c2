#pragma once

#include <memory>
#include <string>

#include "platform/file_system.h"

namespace carvelin {

// The files of the working directory, through the POSIX calls. Renaming
// never replaces a file, not even when another program creates the new name
// at the same moment.
class PosixFileSystem : public FileSystem {
 public:
  std::unique_ptr<WritableFile> Create(const std::string& name) override;
  void Rename(const std::string& from, const std::string& to) override;
  bool KeepAsBackup(const std::string& name, const std::string& backup) override;
  void Delete(const std::string& name) override;
  // A name that is taken counts, even by a dangling symbolic link.
  bool Exists(const std::string& name) override;
};

}  // namespace carvelin
