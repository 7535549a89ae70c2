#pragma once

#include <geos_c.h>

#include <cstddef>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "geometry/position.h"

namespace carvelin {

// A failure that GEOS reports, with its reason.
class GeosError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A GEOS context whose failures become a GeosError with GEOS's reason.
class Geos {
 public:
  Geos() : handle_(GEOS_init_r()) {
    GEOSContext_setErrorMessageHandler_r(handle_, &Geos::Keep, &message_);
  }
  ~Geos() { GEOS_finish_r(handle_); }
  Geos(const Geos&) = delete;
  Geos& operator=(const Geos&) = delete;

  GEOSContextHandle_t handle() const { return handle_; }

  template <typename Result>
  Result Check(Result result) const {
    if (!result) throw GeosError("GEOS: " + message_);
    return result;
  }

 private:
  // GEOS is C: an exception must not unwind through it.
  static void Keep(const char* message, void* keeper) noexcept;

  GEOSContextHandle_t handle_;
  std::string message_;
};

class Geometry {
 public:
  Geometry(const Geos& geos, GEOSGeometry* geometry) : geos_(geos), geometry_(geos.Check(geometry)) {}
  Geometry(Geometry&& other) noexcept : geos_(other.geos_), geometry_(std::exchange(other.geometry_, nullptr)) {}
  ~Geometry() {
    if (geometry_) GEOSGeom_destroy_r(geos_.handle(), geometry_);
  }
  Geometry(const Geometry&) = delete;
  Geometry& operator=(const Geometry&) = delete;
  Geometry& operator=(Geometry&&) = delete;
  GEOSGeometry* get() const { return geometry_; }

 private:
  const Geos& geos_;
  GEOSGeometry* geometry_;
};

// A geometry made ready for many tests against others.
class PreparedGeometry {
 public:
  PreparedGeometry(const Geos& geos, const GEOSGeometry* geometry)
      : geos_(geos), prepared_(geos.Check(GEOSPrepare_r(geos.handle(), geometry))) {}
  ~PreparedGeometry() { GEOSPreparedGeom_destroy_r(geos_.handle(), prepared_); }
  PreparedGeometry(const PreparedGeometry&) = delete;
  PreparedGeometry& operator=(const PreparedGeometry&) = delete;

  bool Intersects(const GEOSGeometry* other) const;

 private:
  const Geos& geos_;
  const GEOSPreparedGeometry* prepared_;
};

// The items whose extents an STRtree holds, found by the extent of another
// geometry.
class StrTree {
 public:
  explicit StrTree(const Geos& geos);
  ~StrTree() { GEOSSTRtree_destroy_r(geos_.handle(), tree_); }
  StrTree(const StrTree&) = delete;
  StrTree& operator=(const StrTree&) = delete;

  // Keeps the extent of `geometry`, not the geometry. No item goes in once
  // the tree has been asked.
  void Insert(const GEOSGeometry* geometry, std::size_t item);
  // Every item whose extent meets that of `geometry`.
  const std::vector<std::size_t>& Query(const GEOSGeometry* geometry);

 private:
  static void Found(void* item, void* found);

  const Geos& geos_;
  GEOSSTRtree* tree_;
  std::vector<std::size_t> found_;
};

// A new line string through `points`, two or more.
GEOSGeometry* LineString(const Geos& geos, std::span<const Position> points);

// Where the parts of `meeting`, the intersection of two lines, begin: a
// point where they cross, the first point of a stretch they share.
void AddMeetingPlaces(const Geos& geos, const GEOSGeometry* meeting, std::vector<Position>& places);

}  // namespace carvelin
