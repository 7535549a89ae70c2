#include "gis/cleaning.h"

#include <geos_c.h>

#include <algorithm>
#include <array>
#include <cstdint>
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
#include "platform/interrupt.h"

namespace carvelin {
namespace {

// The points of a line string.
std::vector<Position> PointsOf(const Geos& geos, const GEOSGeometry* line) {
  const GEOSCoordSequence* sequence = geos.Check(GEOSGeom_getCoordSeq_r(geos.handle(), line));
  unsigned size = 0;
  GEOSCoordSeq_getSize_r(geos.handle(), sequence, &size);
  std::vector<Position> points(size);
  if (size > 0) GEOSCoordSeq_copyToBuffer_r(geos.handle(), sequence, &points.data()->x, 0, 0);
  return points;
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

// The extent of some points: their smallest and largest coordinates.
struct Extent {
  Position low;
  Position high;

  static Extent Of(std::span<const Position> points) {
    Extent extent{points.front(), points.front()};
    for (const Position& point : points.subspan(1)) {
      extent.low = {std::min(extent.low.x, point.x), std::min(extent.low.y, point.y)};
      extent.high = {std::max(extent.high.x, point.x), std::max(extent.high.y, point.y)};
    }
    return extent;
  }
  static Extent Of(Position a, Position b) { return Of(std::array{a, b}); }

  Extent Grown(double by) const { return {{low.x - by, low.y - by}, {high.x + by, high.y + by}}; }
  bool Meets(const Extent& other) const {
    return low.x <= other.high.x && other.low.x <= high.x && low.y <= other.high.y && other.low.y <= high.y;
  }
};

// Vertices `from` to `to` of a line, by their numbers.
struct Stretch {
  std::size_t from;
  std::size_t to;
};

// A few segments of a line, the piece of it that the tree of stretches
// holds.
struct LinePiece {
  std::size_t line;
  Stretch vertices;
};

// The pieces of lines near an extent, as GEOS's STRtree finds them: the
// tree keeps the extent of every few segments of each line, made for it as
// a rectangle, and no geometry of the lines themselves. Each extent is
// grown by the tolerance: a thinned line stays within it of its line (its
// shortcuts join vertices of the line, every vertex left out lies within
// the tolerance of its shortcut, and so every point of a shortcut within
// the tolerance of the stretch it stands for), so a thinned form is found
// where its line is.
class LinePieces {
 public:
  static constexpr std::size_t kSegments = 8;

  LinePieces(const Geos& geos, const LineSet& lines, const std::vector<std::size_t>& indexed, double tolerance)
      : geos_(geos), tree_(geos) {
    for (const std::size_t i : indexed) {
      const std::size_t last = lines[i].size() - 1;
      for (std::size_t from = 0; from < last; from += kSegments) {
        const Stretch stretch{from, std::min(from + kSegments, last)};
        const Extent extent = Extent::Of(lines[i].subspan(from, stretch.to - from + 1)).Grown(tolerance);
        tree_.Insert(Rectangle(extent).get(), pieces_.size());
        pieces_.push_back({i, stretch});
      }
    }
  }

  // Calls `near` with every piece whose grown extent meets `extent`.
  template <typename Near>
  void Meeting(const Extent& extent, Near near) {
    for (const std::size_t piece : tree_.Query(Rectangle(extent).get())) near(pieces_[piece]);
  }

 private:
  Geometry Rectangle(const Extent& extent) const {
    return Geometry(geos_, GEOSGeom_createRectangle_r(geos_.handle(), extent.low.x, extent.low.y, extent.high.x,
                                                      extent.high.y));
  }

  const Geos& geos_;
  StrTree tree_;
  std::vector<LinePiece> pieces_;
};

// The numbers of the vertices of `line` that `thinned` keeps, in their
// order; nothing when one of them is none of the line's.
std::optional<std::vector<std::uint32_t>> KeptOf(std::span<const Position> line, std::span<const Position> thinned) {
  std::vector<std::uint32_t> kept;
  std::size_t at = 0;
  for (const Position& vertex : thinned) {
    while (at < line.size() && (line[at].x != vertex.x || line[at].y != vertex.y)) ++at;
    if (at == line.size()) return std::nullopt;
    kept.push_back(static_cast<std::uint32_t>(at++));
  }
  return kept;
}

// The lines thinned, each with the numbers of the vertices of its line
// that it kept: its segment k stands for the stretch of its line between
// the vertices kept[k] and kept[k + 1].
class ThinnedLines {
 public:
  std::size_t Add(std::span<const Position> points, std::span<const std::uint32_t> kept) {
    points_.Add(points);
    kept_.insert(kept_.end(), kept.begin(), kept.end());
    return points_.size() - 1;
  }
  std::span<const Position> Points(std::size_t k) const { return points_[k]; }
  std::span<const std::uint32_t> Kept(std::size_t k) const {
    const std::span<const Position> points = points_[k];
    return std::span<const std::uint32_t>(kept_).subspan(
        static_cast<std::size_t>(points.data() - points_[0].data()), points.size());
  }

 private:
  LineSet points_;
  std::vector<std::uint32_t> kept_;
};

// Simplifies one distinct line after another, each against its neighbours
// as they stand then: thinned already, or not yet.
//
// A thinned line can only come to meet a neighbour through its shortcuts
// (its segments over vertices it left out):
// the segments it kept are its line's own, and a neighbour it did not meet
// was thinned, if it was, clear of that line. So only the shortcuts are
// tested, each against the segments of its neighbours, as they stand,
// that stand for the pieces near it; and a line's geometry is built once,
// to thin it and to ask whether it met a neighbour before.
class Simplifier {
 public:
  // A line thinned by halving the tolerance this many times and still
  // crossing a neighbour is kept as it is.
  static constexpr int kTries = 4;

  Simplifier(const Geos& geos, const LineSet& lines, double tolerance)
      : geos_(geos), lines_(lines), tolerance_(tolerance), thinned_(lines.size()), before_(lines.size()) {}

  // Line `i` as it stands now.
  std::span<const Position> Current(std::size_t i) const {
    return thinned_[i] ? thinned_lines_.Points(*thinned_[i]) : lines_[i];
  }

  void Simplify(std::size_t i, LinePieces& near) {
    const Geometry line(geos_, LineString(geos_, lines_[i]));
    Line checked{i, line.get(), std::nullopt};
    for (const std::size_t j : asked_) before_[j] = Before::kUnasked;
    asked_.clear();
    double tolerance = tolerance_;
    for (int attempt = 0; attempt < kTries; ++attempt, tolerance /= 2) {
      const Geometry thinned(geos_, GEOSTopologyPreserveSimplify_r(geos_.handle(), line.get(), tolerance));
      if (GEOSGetNumCoordinates_r(geos_.handle(), thinned.get()) == static_cast<int>(lines_[i].size())) return;
      const std::vector<Position> points = PointsOf(geos_, thinned.get());
      // GEOS keeps some of a line's vertices; a line thinned otherwise is
      // kept as it is.
      const std::optional<std::vector<std::uint32_t>> kept = KeptOf(lines_[i], points);
      if (!kept) return;
      if (!CrossesANeighbour(checked, points, *kept, near)) {
        thinned_[i] = thinned_lines_.Add(points, *kept);
        return;
      }
    }
  }

 private:
  // The line being thinned.
  struct Line {
    std::size_t index;
    const GEOSGeometry* geometry;
    std::optional<PreparedGeometry> prepared;
  };

  // Whether the line being thinned met another before thinning.
  enum class Before : std::uint8_t { kUnasked, kMet, kApart };

  // Whether the segment from `a` to `b` meets segment `k` of `points`.
  bool SegmentsMeet(Position a, Position b, std::span<const Position> points, std::size_t k) const {
    if (!Extent::Of(a, b).Meets(Extent::Of(points[k], points[k + 1]))) return false;
    double x = 0, y = 0;
    const int met = GEOSSegmentIntersection_r(geos_.handle(), a.x, a.y, b.x, b.y, points[k].x, points[k].y,
                                              points[k + 1].x, points[k + 1].y, &x, &y);
    geos_.Check(met != 0);
    return met == 1;
  }

  // Whether the segment from `a` to `b` meets the segments of line
  // `piece.line`, as it stands, that stand for the piece.
  bool MeetsPiece(Position a, Position b, const LinePiece& piece) const {
    const std::size_t j = piece.line;
    if (!thinned_[j]) {
      for (std::size_t k = piece.vertices.from; k < piece.vertices.to; ++k) {
        if (SegmentsMeet(a, b, lines_[j], k)) return true;
      }
      return false;
    }
    // The segments that end beyond the piece's first vertex and begin
    // before its last.
    const std::span<const std::uint32_t> kept = thinned_lines_.Kept(*thinned_[j]);
    const auto ends = kept.subspan(1);
    std::size_t k = static_cast<std::size_t>(
        std::partition_point(ends.begin(), ends.end(), [&](std::uint32_t end) { return end <= piece.vertices.from; }) -
        ends.begin());
    for (; k < ends.size() && kept[k] < piece.vertices.to; ++k) {
      if (SegmentsMeet(a, b, thinned_lines_.Points(*thinned_[j]), k)) return true;
    }
    return false;
  }

  // Whether line `line.index` met line `piece.line` before either was
  // thinned. The stretch that a shortcut leaves out, against the piece the
  // shortcut met, tells most often, at the cost of a few segments.
  bool MetBefore(Line& line, Stretch left_out, const LinePiece& piece) {
    Before& before = before_[piece.line];
    if (before != Before::kUnasked) return before == Before::kMet;
    asked_.push_back(piece.line);
    before = MetAnywhere(line, left_out, piece) ? Before::kMet : Before::kApart;
    return before == Before::kMet;
  }

  bool MetAnywhere(Line& line, Stretch left_out, const LinePiece& piece) const {
    const std::span<const Position> own = lines_[line.index];
    for (std::size_t k = left_out.from; k < left_out.to; ++k) {
      for (std::size_t m = piece.vertices.from; m < piece.vertices.to; ++m) {
        if (SegmentsMeet(own[k], own[k + 1], lines_[piece.line], m)) return true;
      }
    }
    if (!line.prepared) line.prepared.emplace(geos_, line.geometry);
    const Geometry neighbour(geos_, LineString(geos_, lines_[piece.line]));
    return line.prepared->Intersects(neighbour.get());
  }

  // Whether `thinned` meets a neighbour of the line that the line kept
  // clear of.
  bool CrossesANeighbour(Line& line, const std::vector<Position>& thinned, const std::vector<std::uint32_t>& kept,
                         LinePieces& near) {
    for (std::size_t k = 0; k + 1 < thinned.size(); ++k) {
      const Stretch left_out{kept[k], kept[k + 1]};
      if (left_out.to - left_out.from < 2) continue;
      const Position a = thinned[k], b = thinned[k + 1];
      bool crosses = false;
      near.Meeting(Extent::Of(a, b), [&](const LinePiece& piece) {
        if (crosses || piece.line == line.index) return;
        if (before_[piece.line] == Before::kMet) return;
        if (MeetsPiece(a, b, piece) && !MetBefore(line, left_out, piece)) crosses = true;
      });
      if (crosses) return true;
    }
    return false;
  }

  const Geos& geos_;
  const LineSet& lines_;
  double tolerance_;
  // Where each thinned line stands in thinned_lines_.
  std::vector<std::optional<std::size_t>> thinned_;
  ThinnedLines thinned_lines_;
  // Of each line, for the line being thinned; and the lines asked, to
  // forget before the next.
  std::vector<Before> before_;
  std::vector<std::size_t> asked_;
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
    ThrowIfStopRequested();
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
    if (!GEOSisEmpty_r(geos.handle(), part)) out.Add(PointsOf(geos, part));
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
  LinePieces near(geos, lines, distinct, tolerance);
  Simplifier simplifier(geos, lines, tolerance);
  // Minutes on a large sheet: a stop signal ends them as it ends the
  // reading and the writing.
  for (const std::size_t i : distinct) {
    ThrowIfStopRequested();
    simplifier.Simplify(i, near);
  }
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
