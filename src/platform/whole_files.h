#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace carvelin {

// Files read and written whole, as the companion programs use them.
class WholeFiles {
 public:
  virtual ~WholeFiles() = default;
  // The bytes of `name`; throws FileError.
  virtual std::string Read(const std::string& name) = 0;
  // Creates or replaces `name` with `bytes`; throws FileError.
  virtual void Write(const std::string& name, std::string_view bytes) = 0;
};

// A file that could not be read or written, with the name and the reason.
class FileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace carvelin
