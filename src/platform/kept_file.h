#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace carvelin {

// A small file that one program keeps beside another, replacing it whole at
// every change (the view's attributes file of its job).
class KeptFile {
 public:
  virtual ~KeptFile() = default;
  // Whether this program alone may change the file from now on: false when
  // another program holds it. The claim lasts as long as the object.
  virtual bool Claim() = 0;
  // Its bytes, or nothing when there is no file of its name. A directory, a
  // FIFO, a device or a file that cannot be read throws FileError with the
  // name and the reason; it never waits for a writer.
  virtual std::optional<std::string> Read() = 0;
  // Replaces it whole (written beside, on the disk, then renamed): a
  // failure leaves the old file as it was. Throws FileError.
  virtual void Replace(std::string_view bytes) = 0;
  // Renames it to the first of NAME.1, NAME.2, ... that is free, never
  // replacing a file; returns the name it took. Throws FileError.
  virtual std::string MoveAside() = 0;
};

}  // namespace carvelin
