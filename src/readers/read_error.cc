#include "readers/read_error.h"

#include "readers/ascii_graphics_reader.h"
#include "readers/quoted.h"

namespace carvelin {
namespace {

std::string Message(ReadError::Place place, std::size_t number, const std::string& reason) {
  if (place == ReadError::Place::kFile) return reason;
  return (place == ReadError::Place::kLine ? "line " : "byte ") + std::to_string(number) + ": " +
         reason;
}

}  // namespace

ReadError::ReadError(Place place, std::size_t number, const std::string& reason)
    : std::runtime_error(Message(place, number, reason)),
      place_(place),
      number_(number),
      reason_(reason) {}

ReadError NotAJobFile(std::string_view beginning) {
  return ReadError(ReadError::Place::kFile, 0,
                   "not a Carvelin job file: it begins with " + Quoted(beginning) +
                       ", where a job begins with an ASCII graphics record keyword (" + AsciiRecordKeywordList() +
                       "), the HPGL header \"DF;\" or the DMPL header \";:\"");
}

}  // namespace carvelin
