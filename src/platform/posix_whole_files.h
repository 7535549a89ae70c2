#pragma once

#include <memory>
#include <string>

#include "platform/whole_files.h"

namespace carvelin {

// The companion programs' files on the disk. An output is written into a
// new file beside its name and renamed onto it when complete, so that a
// failure half-way leaves the old file, and a symbolic link of that name
// is replaced rather than written through. A staging directory, too, is
// made beside the output, so that its files move by a rename.
class PosixWholeFiles : public WholeFiles {
 public:
  void ReadPieces(const std::string& name, const Pieces& piece) override;
  std::unique_ptr<FileWriter> Create(const std::string& name) override;
  std::unique_ptr<StagingDirectory> Stage(const std::string& name) override;
};

}  // namespace carvelin
