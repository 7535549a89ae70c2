#pragma once

#include "geometry/map_point.h"

namespace carvelin {

// The reference line that fixes the map on the tablet: its left endpoint is
// the origin, its slope the map's rotation.
struct Alignment {
  float x1 = 0;
  float y1 = 0;
  float x2 = 0;
  float y2 = 0;
  float alpha = 0;  // radians, strictly between -pi/2 and pi/2
};

// The alignment whose reference line runs from (x1, y1) to (x2, y2), x2 > x1.
Alignment AlignmentOf(float x1, float y1, float x2, float y2);

// Turns the raw tablet point (x, y) about the origin by -alpha. Map
// coordinates stay in the tablet's frame of counts: the origin maps to
// itself.
MapPoint MapTransform(const Alignment& alignment, float x, float y);

}  // namespace carvelin
