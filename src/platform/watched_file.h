#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace carvelin {

// Which file stands under a name: a new file under the same name (the next
// job's) is another file even when it has the same bytes.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

struct FileStatus {
  FileIdentity identity;
  std::uint64_t size = 0;
  std::chrono::system_clock::time_point modified;
};

// A file open for reading. Its status and its bytes are those of the one
// file that was opened, whatever takes its name meanwhile.
class OpenedFile {
 public:
  virtual ~OpenedFile() = default;
  // Throws PlatformError.
  virtual FileStatus Status() const = 0;
  // Up to `most` bytes from `offset`, fewer only where the file ends.
  // Throws PlatformError.
  virtual std::string Read(std::uint64_t offset, std::size_t most) = 0;
};

// A file followed by its name while another program writes it, empties it,
// replaces it, renames it away and brings it back.
class WatchedFile {
 public:
  virtual ~WatchedFile() = default;
  // The file under the name now; nothing when the name is free. Throws
  // PlatformError (with the name and the system's reason in its detail)
  // when something stands there that cannot be read as a file.
  virtual std::unique_ptr<OpenedFile> Open() = 0;
  // Waits until the file under the name may have changed since the last
  // wait: written, emptied, created, replaced, renamed or removed, or its
  // directory gone or back. Events of other files in its directory do not
  // end the wait. A stop request throws Interrupted.
  virtual void WaitForChange() = 0;
  // Whether the directory that holds the name stands where the name says:
  // not once it is removed or renamed away, until a directory comes under
  // that path again.
  virtual bool DirectoryPresent() const = 0;
};

}  // namespace carvelin
