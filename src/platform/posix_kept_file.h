#pragma once

#include <string>

#include "platform/kept_file.h"
#include "platform/posix_whole_files.h"

namespace carvelin {

// A kept file on the disk. Its claim is an abstract socket of the file's
// absolute name: the kernel lets it go with the process however that ends,
// and it leaves nothing on the disk.
class PosixKeptFile : public KeptFile {
 public:
  explicit PosixKeptFile(std::string name);
  ~PosixKeptFile() override;
  PosixKeptFile(const PosixKeptFile&) = delete;
  PosixKeptFile& operator=(const PosixKeptFile&) = delete;

  bool Claim() override;
  std::optional<std::string> Read() override;
  void Replace(std::string_view bytes) override;
  std::string MoveAside() override;

 private:
  std::string name_;
  PosixWholeFiles files_;
  int claim_ = -1;
};

}  // namespace carvelin
