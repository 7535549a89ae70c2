#pragma once

namespace carvelin {

// A digitized point in map coordinates: tablet counts (1000 per inch), turned
// about the alignment's origin so that the map's horizontal is the x axis.
struct MapPoint {
  float x = 0;
  float y = 0;
};

}  // namespace carvelin
