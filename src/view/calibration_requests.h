#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "fit/fit.h"
#include "geometry/position.h"

namespace carvelin {

// A control point's map coordinates as typed, read by the store: an
// easting and northing, or a longitude and latitude (`degrees`) that the
// map's system projects.
struct TypedMapPoint {
  std::string first;
  std::string second;
  bool degrees = false;

  bool operator==(const TypedMapPoint&) const = default;
};

struct AddControlPoint {
  Position tablet;
  TypedMapPoint map;
};
// A part left out stays as it is; `point` counts from 1.
struct SetControlPoint {
  std::size_t point = 0;
  std::optional<Position> tablet;
  std::optional<TypedMapPoint> map;
  std::optional<bool> enabled;
};
struct RemoveControlPoint {
  std::size_t point = 0;
};
struct SetFitKind {
  FitKind kind;
};
struct SetMapSystem {
  std::string text;
};

using CalibrationChange =
    std::variant<AddControlPoint, SetControlPoint, RemoveControlPoint, SetFitKind, SetMapSystem>;

// The JSON body of a POST /calibration (nlohmann::json reads it), the
// version of the calibration it saw and one change:
//
//   {"version":7,"add":{"x":1.5,"y":2,"east":"500000","north":"4100000"}}
//   {"version":7,"add":{"x":1.5,"y":2,"longitude":"97°30'W","latitude":"37°N"}}
//   {"version":7,"set":{"point":2,"enabled":false}}   (or "x", "y", the map's)
//   {"version":7,"remove":2}
//   {"version":7,"fit":"projective"}
//   {"version":7,"system":"EPSG:32614"}
//
// Map coordinates are texts, as typed, which the store reads.
struct CalibrationRequest {
  std::uint64_t version = 0;
  CalibrationChange change;
};

// The request, or the one line that says what is wrong with it.
std::variant<CalibrationRequest, std::string> ReadCalibrationRequest(std::string_view body);

}  // namespace carvelin
