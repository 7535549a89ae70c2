#include "checks/profile_crossings.h"

#include <algorithm>
#include <limits>
#include <tuple>

#include "checks/geos.h"

namespace carvelin {
namespace {

// Whether the boxes about `points` and the profile meet: most contours of
// a map lie clear of a profile, and are told so without GEOS.
bool BoxesMeet(std::span<const MapPoint> points, Position from, Position to) {
  const auto [x_least, x_most] = std::minmax(from.x, to.x);
  const auto [y_least, y_most] = std::minmax(from.y, to.y);
  bool left = true, right = true, below = true, above = true;
  for (const MapPoint& point : points) {
    left = left && point.x < x_least;
    right = right && point.x > x_most;
    below = below && point.y < y_least;
    above = above && point.y > y_most;
  }
  return !(left || right || below || above);
}

}  // namespace

std::vector<ProfileCrossing> ContoursCrossed(std::span<const ProfileContour> contours, Position from, Position to) {
  const Geos geos;
  const Position ends[] = {from, to};
  const Geometry profile(geos, LineString(geos, ends));
  const PreparedGeometry prepared(geos, profile.get());
  // Each contour met, with how far along the profile it is first met.
  std::vector<std::tuple<double, std::size_t, std::size_t>> met;
  std::vector<Position> places;
  std::vector<Position> vertices;
  for (const ProfileContour& contour : contours) {
    if (contour.points.size() < 2 || !BoxesMeet(contour.points, from, to)) continue;
    vertices.clear();
    for (const MapPoint& point : contour.points) vertices.push_back({point.x, point.y});
    const Geometry line(geos, LineString(geos, vertices));
    if (!prepared.Intersects(line.get())) continue;
    const Geometry meeting(geos, GEOSIntersection_r(geos.handle(), profile.get(), line.get()));
    places.clear();
    AddMeetingPlaces(geos, meeting.get(), places);
    if (places.empty()) continue;
    double first = std::numeric_limits<double>::infinity();
    for (const Position& place : places) {
      const Geometry point(geos, GEOSGeom_createPointFromXY_r(geos.handle(), place.x, place.y));
      const double along = GEOSProject_r(geos.handle(), profile.get(), point.get());
      geos.Check(along >= 0);
      first = std::min(first, along);
    }
    met.emplace_back(first, contour.feature, places.size());
  }
  std::sort(met.begin(), met.end());
  std::vector<ProfileCrossing> crossed;
  for (const auto& [along, feature, times] : met) crossed.push_back({feature, times});
  return crossed;
}

}  // namespace carvelin
