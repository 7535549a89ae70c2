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

GEOSGeometry* LineString(const Geos& geos, std::span<const Position> points) {
  // A Position is an x and a y, as GEOS keeps a point of two dimensions.
  GEOSCoordSequence* sequence = geos.Check(GEOSCoordSeq_copyFromBuffer_r(
      geos.handle(), &points.data()->x, static_cast<unsigned>(points.size()), 0, 0));
  return geos.Check(GEOSGeom_createLineString_r(geos.handle(), sequence));
}

}  // namespace carvelin
