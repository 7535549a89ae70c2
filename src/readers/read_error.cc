#include "readers/read_error.h"

namespace carvelin {
namespace {

std::string Message(ReadError::Place place, std::size_t number, const std::string& reason) {
  return (place == ReadError::Place::kLine ? "line " : "byte ") + std::to_string(number) + ": " +
         reason;
}

}  // namespace

ReadError::ReadError(Place place, std::size_t number, const std::string& reason)
    : std::runtime_error(Message(place, number, reason)),
      place_(place),
      number_(number),
      reason_(reason) {}

}  // namespace carvelin
