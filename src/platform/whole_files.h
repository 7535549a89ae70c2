#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace carvelin {

// One file of an output and its bytes.
struct FileBytes {
  std::string name;
  std::string_view bytes;
};

// Files read and written whole, as the companion programs use them.
class WholeFiles {
 public:
  virtual ~WholeFiles() = default;
  // The bytes of `name`; throws FileError.
  virtual std::string Read(const std::string& name) = 0;
  // Creates or replaces `name` with `bytes`; throws FileError.
  virtual void Write(const std::string& name, std::string_view bytes) = 0;
  // Creates or replaces every one of `files`, which belong together (a
  // shapefile and its companions); throws FileError.
  virtual void WriteAll(const std::vector<FileBytes>& files) {
    for (const FileBytes& file : files) Write(file.name, file.bytes);
  }
};

// A file that could not be read or written, with the name and the reason.
class FileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace carvelin
