#include "gis/cleaning.h"

#include <geos_c.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <unordered_map>
#include <utility>

#include "checks/geos.h"
#include "gis/gis_error.h"

namespace carvelin {
namespace {

// Appends the points of a line string to `lines`.
void AddPoints(const Geos& geos, const GEOSGeometry* line, LineSet& lines) {
  const GEOSCoordSequence* sequence = geos.Check(GEOSGeom_getCoordSeq_r(geos.handle(), line));
  unsigned size = 0;
  GEOSCoordSeq_getSize_r(geos.handle(), sequence, &size);
  std::vector<Position> points(size);
  if (size > 0) GEOSCoordSeq_copyToBuffer_r(geos.handle(), sequence, &points.data()->x, 0, 0);
  lines.Add(points);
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

// Lines with the same points in the same order, found by a hash of them.
class IdenticalLines {
 public:
  // The first line before `i` with the points of line `i`; `i` itself
  // when there is none.
  std::size_t FirstOf(const LineSet& lines, std::size_t i) {
    std::vector<std::size_t>& same_hash = seen_[Hash(lines[i])];
    for (const std::size_t earlier : same_hash) {
      if (std::ranges::equal(lines[earlier], lines[i], SamePlace)) return earlier;
    }
    same_hash.push_back(i);
    return i;
  }

 private:
  static bool SamePlace(Position a, Position b) { return a.x == b.x && a.y == b.y; }
  static std::size_t Hash(std::span<const Position> points) {
    std::size_t hash = points.size();
    for (const Position& p : points) {
      for (const double coordinate : {p.x, p.y}) {
        hash = hash * 1099511628211u ^ std::hash<double>()(coordinate);
      }
    }
    return hash;
  }

  std::unordered_map<std::size_t, std::vector<std::size_t>> seen_;
};

// The geometry of each distinct line, built once for the tree, for its
// own thinning and for every check of a neighbour against it.
class LineGeometries {
 public:
  LineGeometries(const Geos& geos, const LineSet& lines, const std::vector<std::size_t>& distinct)
      : geometries_(lines.size()) {
    for (const std::size_t i : distinct) geometries_[i].emplace(geos, LineString(geos, lines[i]));
  }

  const GEOSGeometry* operator[](std::size_t i) const { return geometries_[i]->get(); }

 private:
  std::vector<std::optional<Geometry>> geometries_;
};

// The lines near one, as an STRtree of their extents finds them.
class Neighbours {
 public:
  Neighbours(const Geos& geos, const LineGeometries& lines, const std::vector<std::size_t>& indexed)
      : geos_(geos), tree_(geos.Check(GEOSSTRtree_create_r(geos.handle(), 10))) {
    for (const std::size_t i : indexed) {
      // The tree keeps the line's extent, not the line.
      GEOSSTRtree_insert_r(geos.handle(), tree_, lines[i], reinterpret_cast<void*>(i));
    }
  }
  ~Neighbours() { GEOSSTRtree_destroy_r(geos_.handle(), tree_); }
  Neighbours(const Neighbours&) = delete;
  Neighbours& operator=(const Neighbours&) = delete;

  // Every indexed line whose extent meets that of `line`.
  const std::vector<std::size_t>& Of(const GEOSGeometry* line) {
    found_.clear();
    GEOSSTRtree_query_r(geos_.handle(), tree_, line, &Neighbours::Found, &found_);
    return found_;
  }

 private:
  static void Found(void* item, void* found) {
    static_cast<std::vector<std::size_t>*>(found)->push_back(reinterpret_cast<std::size_t>(item));
  }

  const Geos& geos_;
  GEOSSTRtree* tree_;
  std::vector<std::size_t> found_;
};

// Simplifies one distinct line after another, each against its neighbours
// as they stand then: thinned already, or not yet.
class Simplifier {
 public:
  // A line thinned by halving the tolerance this many times and still
  // crossing a neighbour is kept as it is.
  static constexpr int kTries = 4;

  Simplifier(const Geos& geos, const LineSet& lines, const LineGeometries& geometries, double tolerance)
      : geos_(geos), lines_(lines), geometries_(geometries), tolerance_(tolerance), thinned_(lines.size()) {}

  // Line `i` as it stands now.
  std::span<const Position> Current(std::size_t i) const {
    return thinned_[i] ? thinned_lines_[thinned_[i]->index] : lines_[i];
  }

  void Simplify(std::size_t i, Neighbours& neighbours) {
    const GEOSGeometry* line = geometries_[i];
    const std::vector<std::size_t>& near = neighbours.Of(line);
    std::optional<PreparedGeometry> prepared_line;
    double tolerance = tolerance_;
    for (int attempt = 0; attempt < kTries; ++attempt, tolerance /= 2) {
      Geometry thinned(geos_, GEOSTopologyPreserveSimplify_r(geos_.handle(), line, tolerance));
      if (GEOSGetNumCoordinates_r(geos_.handle(), thinned.get()) ==
          static_cast<int>(lines_[i].size())) {
        return;
      }
      if (!CrossesANeighbour(i, prepared_line, thinned.get(), near)) {
        AddPoints(geos_, thinned.get(), thinned_lines_);
        thinned_[i].emplace(thinned_lines_.size() - 1, std::move(thinned));
        return;
      }
    }
  }

 private:
  // A line thinned: its place in thinned_lines_, and its geometry.
  struct Thinned {
    Thinned(std::size_t index, Geometry&& geometry) : index(index), geometry(std::move(geometry)) {}
    std::size_t index;
    Geometry geometry;
  };

  // The geometry of line `i` as it stands now.
  const GEOSGeometry* CurrentGeometry(std::size_t i) const {
    return thinned_[i] ? thinned_[i]->geometry.get() : geometries_[i];
  }

  // Whether `thinned` meets a neighbour of line `i` that the line kept
  // clear of; the line is prepared for that test the first time it is made.
  bool CrossesANeighbour(std::size_t i, std::optional<PreparedGeometry>& prepared_line,
                         const GEOSGeometry* thinned, const std::vector<std::size_t>& near) const {
    const PreparedGeometry prepared_thinned(geos_, thinned);
    for (const std::size_t j : near) {
      if (j == i) continue;
      if (!prepared_thinned.Intersects(CurrentGeometry(j))) continue;
      if (!prepared_line) prepared_line.emplace(geos_, geometries_[i]);
      if (!prepared_line->Intersects(geometries_[j])) return true;
    }
    return false;
  }

  const Geos& geos_;
  const LineSet& lines_;
  const LineGeometries& geometries_;
  double tolerance_;
  std::vector<std::optional<Thinned>> thinned_;
  LineSet thinned_lines_;
};

std::string Count(std::size_t count, const std::string& one, const std::string& many = "") {
  return std::to_string(count) + " " + (count == 1 ? one : many.empty() ? one + "s" : many);
}

std::string Report(const std::string& step, std::size_t features_in, std::size_t vertices_in,
                   std::size_t features_out, std::size_t vertices_out) {
  return step + ": " + Count(features_in, "feature") + ", " + Count(vertices_in, "vertex", "vertices") +
         " in; " + Count(features_out, "feature") + ", " + Count(vertices_out, "vertex", "vertices") +
         " out\n";
}

// The kinds of line that cleaning keeps, in the order they are written.
constexpr FeatureKind kCleanedKinds[] = {FeatureKind::kLine, FeatureKind::kContour, FeatureKind::kPenPath};

}  // namespace

std::string RefuseTolerance(double inches) {
  return std::isfinite(inches) && inches > 0 ? "" : "the tolerance must be a number of inches above zero";
}

// Cleans `features` in memory as a GIS output does as it reads: those the
// cleaning works on are replaced by what comes out of it.
std::string CleanFeatures(std::vector<GisFeature>& features, std::optional<double> merge,
                          std::optional<double> simplify) {
  Cleaning cleaning(merge, simplify);
  std::vector<GisFeature> kept;
  for (GisFeature& feature : features) {
    if (!cleaning.Take(feature)) kept.push_back(std::move(feature));
  }
  const std::string report = cleaning.Finish([&](GisFeature& line) { kept.push_back(line); });
  features = std::move(kept);
  return report;
}

std::string Simplify(std::vector<GisFeature>& features, double tolerance) {
  return CleanFeatures(features, std::nullopt, tolerance);
}

std::string Merge(std::vector<GisFeature>& features, double tolerance) {
  return CleanFeatures(features, tolerance, std::nullopt);
}

void LineSet::Add(std::span<const Position> points) {
  points_.insert(points_.end(), points.begin(), points.end());
  ends_.push_back(points_.size());
}

LineSet MergeLines(const LineSet& lines, double tolerance) {
  const Geos geos;
  EndSnapper snapper(tolerance);
  std::vector<GEOSGeometry*> parts;
  std::vector<Position> snapped;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    snapped.assign(lines[i].begin(), lines[i].end());
    snapped.front() = snapper.Snap(snapped.front());
    snapped.back() = snapper.Snap(snapped.back());
    if (!ShrankToAPoint(snapped)) parts.push_back(LineString(geos, snapped));
  }
  const Geometry all(geos, geos.Check(GEOSGeom_createCollection_r(
                               geos.handle(), GEOS_MULTILINESTRING, parts.data(),
                               static_cast<unsigned>(parts.size()))));
  const Geometry merged(geos, GEOSLineMerge_r(geos.handle(), all.get()));
  LineSet out;
  const int count = GEOSGetNumGeometries_r(geos.handle(), merged.get());
  for (int i = 0; i < count; ++i) {
    const GEOSGeometry* part = GEOSGetGeometryN_r(geos.handle(), merged.get(), i);
    if (!GEOSisEmpty_r(geos.handle(), part)) AddPoints(geos, part, out);
  }
  return out;
}

LineSet SimplifyLines(const LineSet& lines, double tolerance) {
  const Geos geos;
  IdenticalLines identical;
  std::vector<std::size_t> first_of(lines.size());
  std::vector<std::size_t> distinct;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    first_of[i] = identical.FirstOf(lines, i);
    if (first_of[i] == i) distinct.push_back(i);
  }
  const LineGeometries geometries(geos, lines, distinct);
  Neighbours neighbours(geos, geometries, distinct);
  Simplifier simplifier(geos, lines, geometries, tolerance);
  for (const std::size_t i : distinct) simplifier.Simplify(i, neighbours);
  LineSet out;
  for (std::size_t i = 0; i < lines.size(); ++i) out.Add(simplifier.Current(first_of[i]));
  return out;
}

namespace {

// Merges the lines of each set of attributes on their own, the sets in the
// order they first come.
Cleaning::Held MergeByAttributes(const LineSet& lines, const std::vector<GisAttributes>& attributes,
                                 double tolerance) {
  std::map<GisAttributes, std::size_t> group_of;
  std::vector<std::pair<GisAttributes, LineSet>> groups;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const auto [found, made] = group_of.try_emplace(attributes[i], groups.size());
    if (made) groups.push_back({attributes[i], {}});
    groups[found->second].second.Add(lines[i]);
  }
  Cleaning::Held merged;
  for (const auto& [set, group] : groups) {
    const LineSet out = MergeLines(group, tolerance);
    for (std::size_t i = 0; i < out.size(); ++i) {
      merged.lines.Add(out[i]);
      merged.attributes.push_back(set);
    }
  }
  return merged;
}

}  // namespace

Cleaning::Held& Cleaning::Lines(FeatureKind kind) {
  const auto* found = std::find(std::begin(kCleanedKinds), std::end(kCleanedKinds), kind);
  return lines_[static_cast<std::size_t>(found - std::begin(kCleanedKinds))];
}

bool Cleaning::Take(const GisFeature& feature) {
  if (feature.points.size() < 2) return false;
  const bool merged = merge_ && (feature.kind == FeatureKind::kLine || feature.kind == FeatureKind::kPenPath);
  const bool simplified =
      simplify_ && (feature.kind == FeatureKind::kContour || feature.kind == FeatureKind::kPenPath);
  if (!merged && !simplified) return false;
  Held& held = Lines(feature.kind);
  held.lines.Add(feature.points);
  held.attributes.push_back(feature.attributes);
  return true;
}

std::string Cleaning::Finish(const std::function<void(GisFeature&)>& write) {
  std::string report;
  const auto step = [&](const char* name, double tolerance, std::initializer_list<FeatureKind> kinds,
                        const std::function<Held(const Held&)>& clean) {
    if (const std::string refusal = RefuseTolerance(tolerance); !refusal.empty()) {
      throw GisError(std::string(name) + ": " + refusal);
    }
    std::size_t features_in = 0, vertices_in = 0, features_out = 0, vertices_out = 0;
    for (const FeatureKind kind : kinds) {
      Held& held = Lines(kind);
      if (held.lines.size() == 0) continue;
      features_in += held.lines.size();
      vertices_in += held.lines.vertices();
      held = clean(held);
      features_out += held.lines.size();
      vertices_out += held.lines.vertices();
    }
    report += Report(name, features_in, vertices_in, features_out, vertices_out);
  };
  if (merge_) {
    step("merge", *merge_, {FeatureKind::kLine, FeatureKind::kPenPath},
         [&](const Held& held) { return MergeByAttributes(held.lines, held.attributes, *merge_); });
  }
  if (simplify_) {
    step("simplify", *simplify_, {FeatureKind::kContour, FeatureKind::kPenPath},
         [&](const Held& held) { return Held{SimplifyLines(held.lines, *simplify_), held.attributes}; });
  }
  for (const FeatureKind kind : kCleanedKinds) {
    const Held& held = Lines(kind);
    GisFeature feature{kind, {}, "", 0};
    for (std::size_t i = 0; i < held.lines.size(); ++i) {
      feature.points.assign(held.lines[i].begin(), held.lines[i].end());
      feature.attributes = held.attributes[i];
      write(feature);
    }
  }
  return report;
}

}  // namespace carvelin
