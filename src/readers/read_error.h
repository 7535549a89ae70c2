#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

namespace carvelin {

// Why a file could not be read, and where: a line of an ASCII graphics
// file, or a byte of the one long line of a plotter file (both from 1), or
// the file as a whole.
class ReadError : public std::runtime_error {
 public:
  enum class Place { kLine, kByte, kFile };

  ReadError(Place place, std::size_t number, const std::string& reason);
  Place place() const { return place_; }
  std::size_t number() const { return number_; }
  const std::string& reason() const { return reason_; }

 private:
  Place place_;
  std::size_t number_;
  std::string reason_;
};

// A file that is no job of the digitizer at all: one that begins with
// none of its languages' beginnings, shown by what it begins with.
ReadError NotAJobFile(std::string_view beginning);

}  // namespace carvelin
