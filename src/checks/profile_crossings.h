#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "geometry/map_point.h"
#include "geometry/position.h"

namespace carvelin {

// A contour a profile may cross: its number in the job and its vertices,
// in inches as the job's file holds them.
struct ProfileContour {
  std::size_t feature;
  std::span<const MapPoint> points;
};

// A contour the profile crosses, and how many times the profile meets it.
struct ProfileCrossing {
  std::size_t feature;
  std::size_t times;

  bool operator==(const ProfileCrossing&) const = default;
};

// The contours that the profile, the line from `from` to `to`, meets, in
// the order it first meets each on its way from `from` (by feature number
// where two are met at one place): the order in which they are handed
// their elevations. A profile through a vertex meets its contour once
// there, one that runs along a contour for a stretch meets it once for the
// stretch, and one that ends on a contour meets it. Throws GeosError.
std::vector<ProfileCrossing> ContoursCrossed(std::span<const ProfileContour> contours, Position from, Position to);

}  // namespace carvelin
