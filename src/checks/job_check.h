#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "checks/contour_store.h"
#include "geometry/position.h"
#include "readers/attributes_file.h"
#include "readers/feature_extent.h"
#include "readers/job.h"
#include "readers/job_attributes.h"
#include "readers/job_source.h"

namespace carvelin {

// How near, in inches, an end of a contour must come to another contour's
// end, or to the map's edge, not to dangle, unless told otherwise.
inline constexpr double kDefaultEndTolerance = .02;

// Two contours, by their numbers in the job (`contour` the lower), that meet
// at `at` other than where an end of each lies within the tolerance of the
// other's: a contour that goes on in another is no crossing.
struct Crossing {
  std::size_t contour;
  std::size_t other;
  Position at;
};

// An end of a contour that is neither within the tolerance of another
// contour's end, nor of its own other end (a closed contour), nor of the
// map's edge (the extent of the job's features that are not withdrawn).
struct DanglingEnd {
  std::size_t contour;
  Position at;
};

// A row of the attributes file that matches no feature, with the key of
// the job's feature of its number; none when the job has fewer features.
struct UnmatchedRow {
  AttributeRow row;
  std::optional<FeatureKey> feature;
};

// What a check of a job finds, each kind in feature order. Withdrawn
// features are not checked; a plotter file has pen paths and no contours.
struct Findings {
  std::vector<Crossing> crossings;
  std::vector<DanglingEnd> dangling_ends;
  // Feature numbers of 32 bits, as the check keeps its contours': a job
  // without elevations has as many as it has contours.
  std::vector<std::uint32_t> without_elevation;
  std::vector<UnmatchedRow> unmatched_rows;
  std::size_t contours = 0;   // checked
  std::size_t pen_paths = 0;  // not checked
  std::size_t features = 0;   // in the job

  bool empty() const {
    return crossings.empty() && dangling_ends.empty() && without_elevation.empty() && unmatched_rows.empty();
  }
};

class Geos;
class StrTree;

// The vertices of a job's features where they stay for a check's life,
// as the view keeps them: a check handed them reads a contour's vertices
// here, by the feature's number, and keeps no copy of them.
class LastingVertices {
 public:
  virtual std::span<const MapPoint> Of(std::size_t feature) const = 0;

 protected:
  ~LastingVertices() = default;
};

// Checks a job's features as they are read, with the rows of its
// attributes file: crossings of contours through GEOS, the candidates
// found through an STRtree, so that a job of many contours takes little
// more than the time of its vertices. It keeps the contours' vertices as
// the job's floats, or reads them where they last, and GEOS has the lines
// of one pair of contours at a time, so that a job of many contours costs
// little more than their vertices' bytes.
class JobCheck {
 public:
  // Keeps a copy of the contours' vertices.
  JobCheck(std::vector<AttributeRow> rows, double end_tolerance);
  // Reads the contours' vertices from `lasting`, which outlives the check.
  JobCheck(std::vector<AttributeRow> rows, double end_tolerance, const LastingVertices& lasting);

  // The job's next feature, in file order.
  void Add(const JobFeature& feature);
  // The same for a feature of `kind` (a definition block is none), with
  // its vertices as the file has them, one or more: a pen path's in
  // plotter units. A check that reads lasting vertices reads a contour's
  // there, as these are.
  void Add(FeatureKind kind, std::span<const MapPoint> points);
  // Throws GeosError.
  Findings Finish() const;

 private:
  std::size_t contours() const;
  ContourStore::Contour ContourAt(std::size_t contour) const;
  void KeepContour(std::span<const MapPoint> points);
  // The contours from `first`, in a tree of their stretches, as far as
  // the tree holds kTreeStretches: one tree serves both checks, and a job
  // of many contours is checked a tree at a time.
  struct Tree;
  void InsertStretches(const Geos& geos, Tree& tree) const;
  // The crossings of the contours before the tree's last with those in
  // it, after theirs; each is found once.
  void AddCrossings(const Geos& geos, Tree& tree, std::vector<Crossing>& crossings) const;
  // Marks each contour's end (two for each contour) that lies near another
  // contour's end in the tree.
  void MarkJoinedEnds(const Geos& geos, Tree& tree, std::vector<bool>& joined) const;
  std::vector<DanglingEnd> DanglingEnds(const std::vector<bool>& joined) const;
  std::vector<UnmatchedRow> UnmatchedRows() const;

  std::shared_ptr<const std::vector<AttributeRow>> rows_;
  JobAttributes attributes_;
  double tolerance_;
  std::size_t features_ = 0;
  // The keys of the features that a row names, for the rows that match
  // none: a large job's other keys are not kept.
  std::map<std::size_t, FeatureKey> row_keys_;
  FeatureExtent extent_;
  // The contours checked: copies of their vertices, or, when they last,
  // only their features' numbers.
  const LastingVertices* lasting_ = nullptr;
  ContourStore copies_;
  std::vector<std::uint32_t> lasting_contours_;
  std::vector<std::uint32_t> without_elevation_;
  std::size_t pen_paths_ = 0;
};

// One line for each finding, then a line that counts them:
// "contour 12 crosses contour 15 at 3.21,4.56", ..., "40 contours checked:
// 1 crossing". `attributes` names the attributes file the rows came from;
// empty when there was none.
std::string FindingsText(const Findings& findings, const std::string& attributes, double end_tolerance);
// The same lines, each without its line end, one at a time: a large job's
// findings are many.
void ForEachFindingsLine(const Findings& findings, const std::string& attributes, double end_tolerance,
                         const std::function<void(const std::string& line)>& line);

// Checks `job` in one pass and gives its findings' text. Throws ReadError,
// whatever the reading throws, and GeosError.
struct CheckedJob {
  std::string text;
  bool clean;  // nothing to report
};
CheckedJob CheckJob(JobSource& job, std::vector<AttributeRow> rows, const std::string& attributes,
                    double end_tolerance);

}  // namespace carvelin
