#pragma once

// Test support: a kept file in memory, which can be claimed by another
// program, be a FIFO, and fill its disk.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/kept_file.h"
#include "platform/whole_files.h"

namespace carvelin {

class MemoryKeptFile : public KeptFile {
 public:
  explicit MemoryKeptFile(std::string name) : name_(std::move(name)) {}

  bool Claim() override { return !claimed_elsewhere; }
  std::optional<std::string> Read() override {
    if (!read_fault.empty()) throw FileError(read_fault);
    return bytes;
  }
  void Replace(std::string_view replacement) override {
    if (disk_full) throw FileError("cannot write " + name_ + ": No space left on device");
    bytes = std::string(replacement);
  }
  std::string MoveAside() override {
    aside.push_back(bytes.value_or(""));
    bytes.reset();
    return name_ + "." + std::to_string(aside.size());
  }

  std::optional<std::string> bytes;
  std::vector<std::string> aside;
  bool claimed_elsewhere = false;
  bool disk_full = false;
  std::string read_fault;

 private:
  std::string name_;
};

}  // namespace carvelin
