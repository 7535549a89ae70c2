#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "companion/gis_features.h"

namespace carvelin {

// Why `inches` is no tolerance of the cleanings, which must be finite and
// above zero; empty when it is one.
std::string RefuseTolerance(double inches);

// Line strings held compactly: every point of every line in one array.
class LineSet {
 public:
  void Add(std::span<const Position> points);
  std::size_t size() const { return ends_.size(); }
  std::size_t vertices() const { return points_.size(); }
  std::span<const Position> operator[](std::size_t i) const {
    const std::size_t begin = i == 0 ? 0 : ends_[i - 1];
    return std::span<const Position>(points_).subspan(begin, ends_[i] - begin);
  }

 private:
  std::vector<Position> points_;
  std::vector<std::size_t> ends_;
};

// Snaps the ends of `lines` that lie nearer than `tolerance` inches
// together, then joins every chain of them into one line string with
// GEOS's line merger; a line that shrinks to a point is dropped.
LineSet MergeLines(const LineSet& lines, double tolerance);

// Thins `lines`, each on its own with GEOS's topology-preserving
// simplification, checked against its neighbours as they stand (the new
// segments of a thinned line against the segments near them, found through
// GEOS's STRtree of pieces of the lines): no vertex moves farther than
// `tolerance` inches from its line, no line comes to cross itself or
// another line it did not touch before. A line that would cross one is
// thinned less, or not at all. Identical lines are thinned alike, once.
// The time grows with the lines and with how many lie near each.
LineSet SimplifyLines(const LineSet& lines, double tolerance);

// The cleaning a GIS output asks for, done on the lines it takes as the
// job is read: --merge on line segments, --simplify on contours, both on a
// plotter file's pen paths. Each line keeps its attributes: a simplified
// line those it had, a merged one those of its segments, as only segments
// of the same elevation and name are joined (a chain of segments of
// different elevations would have none that is true of it all).
class Cleaning {
 public:
  Cleaning(std::optional<double> merge, std::optional<double> simplify)
      : merge_(merge), simplify_(simplify) {}

  // Keeps `feature` when the cleaning works on it; false when it is to be
  // written as it stands.
  bool Take(const GisFeature& feature);
  // Merges, then simplifies, what it took, and hands every line that comes
  // out to `write` (which may change it: the feature is filled again for
  // the next line): line segments, then contours, then pen paths. Says for
  // each step how many features and vertices went in and came out; throws
  // GisError for a tolerance that is none.
  std::string Finish(const std::function<void(GisFeature&)>& write);

  // The lines of one kind, and the attributes of each.
  struct Held {
    LineSet lines;
    std::vector<GisAttributes> attributes;
  };

 private:
  Held& Lines(FeatureKind kind);

  std::optional<double> merge_;
  std::optional<double> simplify_;
  // Line segments, contours and pen paths.
  std::array<Held, 3> lines_;
};

// The cleanings on features held in memory, as Cleaning does them: those
// that one works on are replaced by what comes out of it, after the rest.
std::string Simplify(std::vector<GisFeature>& features, double tolerance);
std::string Merge(std::vector<GisFeature>& features, double tolerance);

}  // namespace carvelin
