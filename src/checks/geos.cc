#include "checks/geos.h"

#include <new>

namespace carvelin {

void Geos::Keep(const char* message, void* keeper) noexcept {
  try {
    *static_cast<std::string*>(keeper) = message;
  } catch (const std::bad_alloc&) {
  }
}

bool PreparedGeometry::Intersects(const GEOSGeometry* other) const {
  const char result = GEOSPreparedIntersects_r(geos_.handle(), prepared_, other);
  geos_.Check(result != 2);
  return result == 1;
}

StrTree::StrTree(const Geos& geos) : geos_(geos), tree_(geos.Check(GEOSSTRtree_create_r(geos.handle(), 10))) {}

void StrTree::Insert(const GEOSGeometry* geometry, std::size_t item) {
  GEOSSTRtree_insert_r(geos_.handle(), tree_, geometry, reinterpret_cast<void*>(item));
}

const std::vector<std::size_t>& StrTree::Query(const GEOSGeometry* geometry) {
  found_.clear();
  GEOSSTRtree_query_r(geos_.handle(), tree_, geometry, &StrTree::Found, &found_);
  return found_;
}

void StrTree::Found(void* item, void* found) {
  static_cast<std::vector<std::size_t>*>(found)->push_back(reinterpret_cast<std::size_t>(item));
}

GEOSGeometry* LineString(const Geos& geos, std::span<const Position> points) {
  // A Position is an x and a y, as GEOS keeps a point of two dimensions.
  GEOSCoordSequence* sequence = geos.Check(GEOSCoordSeq_copyFromBuffer_r(
      geos.handle(), &points.data()->x, static_cast<unsigned>(points.size()), 0, 0));
  return geos.Check(GEOSGeom_createLineString_r(geos.handle(), sequence));
}

void AddMeetingPlaces(const Geos& geos, const GEOSGeometry* meeting, std::vector<Position>& places) {
  const int type = GEOSGeomTypeId_r(geos.handle(), meeting);
  if (type == GEOS_POINT || type == GEOS_LINESTRING) {
    if (GEOSisEmpty_r(geos.handle(), meeting)) return;
    const GEOSCoordSequence* sequence = geos.Check(GEOSGeom_getCoordSeq_r(geos.handle(), meeting));
    Position place;
    geos.Check(GEOSCoordSeq_getXY_r(geos.handle(), sequence, 0, &place.x, &place.y));
    places.push_back(place);
    return;
  }
  const int parts = GEOSGetNumGeometries_r(geos.handle(), meeting);
  for (int i = 0; i < parts; ++i) AddMeetingPlaces(geos, GEOSGetGeometryN_r(geos.handle(), meeting, i), places);
}

}  // namespace carvelin
