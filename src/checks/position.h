#pragma once

namespace carvelin {

// A place on the map in double precision: inches until the features are
// georeferenced, the coordinate system's units after.
struct Position {
  double x = 0;
  double y = 0;
};

}  // namespace carvelin
