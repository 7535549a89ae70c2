#pragma once

#include <memory>
#include <optional>
#include <string>

#include "geometry/position.h"

namespace carvelin {

// The map's coordinate system as the calibration keeps it (PROJ, from the
// text and PROJ's database alone): its WKT for the points file, its name,
// its unit, and the way between longitude/latitude on its datum and its
// own coordinates.
class MapSystem {
 public:
  // The system `text` names; throws std::runtime_error with the one line
  // that says why it will not do, as carvelin-convert's --crs says it:
  // "TEXT: REFUSAL", or "unknown coordinate reference system TEXT".
  static MapSystem Of(const std::string& text);
  ~MapSystem();
  MapSystem(MapSystem&&) noexcept;
  MapSystem& operator=(MapSystem&&) noexcept;

  // One line of WKT.
  const std::string& wkt() const { return wkt_; }
  const std::string& name() const { return name_; }
  // Whether its coordinates are a projection's (else they are degrees).
  bool projected() const { return projected_; }
  // Its unit's name ("metre", "US survey foot", "degree") and length in
  // metres (1 for a geographic system, whose unit is no length).
  const std::string& unit() const { return unit_; }
  double metres_per_unit() const { return metres_per_unit_; }

  // The system's coordinates of a longitude and latitude in degrees;
  // nothing where the projection has none.
  std::optional<Position> FromLonLat(double longitude, double latitude) const;
  // The longitude and latitude (x, y) of the system's coordinates.
  std::optional<Position> ToLonLat(Position map) const;

 private:
  struct Proj;
  MapSystem() = default;
  std::unique_ptr<Proj> proj_;
  std::string wkt_;
  std::string name_;
  bool projected_ = false;
  std::string unit_;
  double metres_per_unit_ = 1;
};

}  // namespace carvelin
