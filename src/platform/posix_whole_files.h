#pragma once

// The companion programs' files on the disk, whole: read at once, written
// at once.
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "platform/whole_files.h"

namespace carvelin {

class PosixWholeFiles : public WholeFiles {
 public:
  std::string Read(const std::string& name) override {
    std::ifstream in(name, std::ios::binary);
    if (!in) Fail("cannot read", name);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (in.bad()) Fail("cannot read", name);
    return bytes.str();
  }

  void Write(const std::string& name, std::string_view bytes) override {
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    if (!out) Fail("cannot create", name);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) Fail("cannot write", name);
  }

 private:
  [[noreturn]] static void Fail(const std::string& what, const std::string& name) {
    throw FileError(what + " " + name + ": " + std::strerror(errno));
  }
};

}  // namespace carvelin
