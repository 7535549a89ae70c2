#pragma once

#include <stdexcept>

namespace carvelin {

// A GIS output that cannot be made: options that will not do, or a failure
// of GDAL or GEOS, with its reason.
class GisError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace carvelin
