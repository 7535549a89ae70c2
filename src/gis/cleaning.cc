#include "gis/cleaning.h"

#include <geos_c.h>

#include <cmath>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <new>
#include <utility>

#include "gis/gis_error.h"

namespace carvelin {
namespace {

// A GEOS context whose failures become a GisError with GEOS's reason.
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
    if (!result) throw GisError("GEOS: " + message_);
    return result;
  }

 private:
  // GEOS is C: an exception must not unwind through it.
  static void Keep(const char* message, void* keeper) noexcept {
    try {
      *static_cast<std::string*>(keeper) = message;
    } catch (const std::bad_alloc&) {
    }
  }

  GEOSContextHandle_t handle_;
  std::string message_;
};

class Geometry {
 public:
  Geometry(const Geos& geos, GEOSGeometry* geometry) : geos_(geos), geometry_(geos.Check(geometry)) {}
  ~Geometry() { GEOSGeom_destroy_r(geos_.handle(), geometry_); }
  Geometry(const Geometry&) = delete;
  Geometry& operator=(const Geometry&) = delete;
  GEOSGeometry* get() const { return geometry_; }

 private:
  const Geos& geos_;
  GEOSGeometry* geometry_;
};

bool IsLineString(const GisFeature& feature) { return feature.points.size() >= 2; }

GEOSGeometry* LineString(const Geos& geos, const std::vector<Position>& points) {
  GEOSCoordSequence* sequence =
      geos.Check(GEOSCoordSeq_create_r(geos.handle(), static_cast<unsigned>(points.size()), 2));
  for (std::size_t i = 0; i < points.size(); ++i) {
    GEOSCoordSeq_setXY_r(geos.handle(), sequence, static_cast<unsigned>(i), points[i].x, points[i].y);
  }
  return geos.Check(GEOSGeom_createLineString_r(geos.handle(), sequence));
}

GEOSGeometry* MultiLineString(const Geos& geos, const std::vector<std::vector<Position>>& lines) {
  std::vector<GEOSGeometry*> parts;
  for (const std::vector<Position>& line : lines) parts.push_back(LineString(geos, line));
  return geos.Check(GEOSGeom_createCollection_r(geos.handle(), GEOS_MULTILINESTRING, parts.data(),
                                                static_cast<unsigned>(parts.size())));
}

std::vector<Position> PointsOf(const Geos& geos, const GEOSGeometry* line) {
  const GEOSCoordSequence* sequence = geos.Check(GEOSGeom_getCoordSeq_r(geos.handle(), line));
  unsigned size = 0;
  GEOSCoordSeq_getSize_r(geos.handle(), sequence, &size);
  std::vector<Position> points(size);
  for (unsigned i = 0; i < size; ++i) {
    GEOSCoordSeq_getXY_r(geos.handle(), sequence, i, &points[i].x, &points[i].y);
  }
  return points;
}

// Every line string of a line string or a collection of them.
std::vector<std::vector<Position>> LinesOf(const Geos& geos, const GEOSGeometry* geometry) {
  std::vector<std::vector<Position>> lines;
  const int count = GEOSGetNumGeometries_r(geos.handle(), geometry);
  for (int i = 0; i < count; ++i) {
    const GEOSGeometry* part = GEOSGetGeometryN_r(geos.handle(), geometry, i);
    if (!GEOSisEmpty_r(geos.handle(), part)) lines.push_back(PointsOf(geos, part));
  }
  return lines;
}

std::string Count(std::size_t count, const std::string& one, const std::string& many = "") {
  return std::to_string(count) + " " + (count == 1 ? one : many.empty() ? one + "s" : many);
}

std::string Report(const std::string& step, std::size_t features_in, std::size_t vertices_in,
                   std::size_t features_out, std::size_t vertices_out) {
  return step + ": " + Count(features_in, "feature") + ", " + Count(vertices_in, "vertex", "vertices") +
         " in; " + Count(features_out, "feature") + ", " + Count(vertices_out, "vertex", "vertices") +
         " out\n";
}

// Takes the line strings of `kind` out of `features`.
std::vector<std::vector<Position>> TakeLines(std::vector<GisFeature>& features, FeatureKind kind) {
  std::vector<std::vector<Position>> lines;
  std::vector<GisFeature> others;
  for (GisFeature& feature : features) {
    if (feature.kind == kind && IsLineString(feature)) {
      lines.push_back(std::move(feature.points));
    } else {
      others.push_back(std::move(feature));
    }
  }
  features = std::move(others);
  return lines;
}

std::size_t VertexCount(const std::vector<std::vector<Position>>& lines) {
  std::size_t count = 0;
  for (const std::vector<Position>& line : lines) count += line.size();
  return count;
}

// Ends that lie within the tolerance of one already seen move onto it, the
// nearest one when several are; a grid of the tolerance's size finds them.
// The grid's cells are numbered in double precision: a coordinate of 1E+20
// over a tolerance of .01, or any over 5E-324, is beyond every integer,
// and a cell of infinity only holds more ends.
class EndSnapper {
 public:
  explicit EndSnapper(double tolerance) : tolerance_(tolerance) {}

  Position Snap(Position end) {
    const double column = Cell(end.x);
    const double row = Cell(end.y);
    const Position* nearest = nullptr;
    double nearest_distance = tolerance_;
    for (const double c : Neighbours(column)) {
      for (const double r : Neighbours(row)) {
        const auto found = cells_.find({c, r});
        if (found == cells_.end()) continue;
        for (const Position& seen : found->second) {
          const double distance = std::hypot(seen.x - end.x, seen.y - end.y);
          if (distance < nearest_distance) {
            nearest = &seen;
            nearest_distance = distance;
          }
        }
      }
    }
    if (nearest) return *nearest;
    cells_[{column, row}].push_back(end);
    return end;
  }

 private:
  double Cell(double coordinate) const { return std::floor(coordinate / tolerance_); }

  // The cell and the two beside it, each once: beyond 2^53 a cell's
  // neighbour is itself.
  static std::vector<double> Neighbours(double cell) {
    std::vector<double> cells = {cell};
    for (const double beside : {cell - 1, cell + 1}) {
      if (beside != cell) cells.push_back(beside);
    }
    return cells;
  }

  double tolerance_;
  std::map<std::pair<double, double>, std::vector<Position>> cells_;
};

bool ShrankToAPoint(const std::vector<Position>& line) {
  for (const Position& point : line) {
    if (point.x != line.front().x || point.y != line.front().y) return false;
  }
  return true;
}

// The lines of `kinds` taken out of `features`, kind by kind, put through
// `clean` (which hands back a GEOS geometry of line strings) and put back,
// with the report of what went in and came out under `name`.
using LineCleaning =
    std::function<GEOSGeometry*(const Geos&, std::vector<std::vector<Position>>& lines)>;

std::string CleanLines(std::vector<GisFeature>& features, const char* name, double tolerance,
                       std::initializer_list<FeatureKind> kinds, const LineCleaning& clean) {
  if (const std::string refusal = RefuseTolerance(tolerance); !refusal.empty()) {
    throw GisError(std::string(name) + ": " + refusal);
  }
  const Geos geos;
  std::size_t features_in = 0, vertices_in = 0, features_out = 0, vertices_out = 0;
  for (const FeatureKind kind : kinds) {
    std::vector<std::vector<Position>> lines = TakeLines(features, kind);
    if (lines.empty()) continue;
    features_in += lines.size();
    vertices_in += VertexCount(lines);
    const Geometry cleaned(geos, clean(geos, lines));
    for (std::vector<Position>& line : LinesOf(geos, cleaned.get())) {
      ++features_out;
      vertices_out += line.size();
      features.push_back({kind, std::move(line), "", 0});
    }
  }
  return Report(name, features_in, vertices_in, features_out, vertices_out);
}

}  // namespace

std::string RefuseTolerance(double inches) {
  return std::isfinite(inches) && inches > 0 ? "" : "the tolerance must be a number of inches above zero";
}

std::string Simplify(std::vector<GisFeature>& features, double tolerance) {
  return CleanLines(features, "simplify", tolerance, {FeatureKind::kContour, FeatureKind::kPenPath},
                    [tolerance](const Geos& geos, std::vector<std::vector<Position>>& lines) {
                      // Simplified together, so that no contour is thinned across another.
                      const Geometry all(geos, MultiLineString(geos, lines));
                      return GEOSTopologyPreserveSimplify_r(geos.handle(), all.get(), tolerance);
                    });
}

std::string Merge(std::vector<GisFeature>& features, double tolerance) {
  return CleanLines(features, "merge", tolerance, {FeatureKind::kLine, FeatureKind::kPenPath},
                    [tolerance](const Geos& geos, std::vector<std::vector<Position>>& lines) {
                      EndSnapper snapper(tolerance);
                      std::vector<std::vector<Position>> snapped;
                      for (std::vector<Position>& line : lines) {
                        line.front() = snapper.Snap(line.front());
                        line.back() = snapper.Snap(line.back());
                        if (!ShrankToAPoint(line)) snapped.push_back(std::move(line));
                      }
                      const Geometry all(geos, MultiLineString(geos, snapped));
                      return GEOSLineMerge_r(geos.handle(), all.get());
                    });
}

}  // namespace carvelin
