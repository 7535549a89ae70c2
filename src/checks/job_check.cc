#include "checks/job_check.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <iterator>
#include <limits>
#include <memory>
#include <span>
#include <tuple>
#include <utility>

#include "checks/geos.h"
#include "readers/feature_count.h"
#include "text/number_text.h"

namespace carvelin {
namespace {

// A contour goes into the STRtree a stretch of this many segments at a
// time: a long contour's whole extent would meet that of nearly every
// other contour of the map.
constexpr std::size_t kStretchSegments = 16;

bool Within(Position a, Position b, double tolerance) { return std::hypot(a.x - b.x, a.y - b.y) <= tolerance; }

Position At(const MapPoint& point) { return {point.x, point.y}; }

// `points` as GEOS takes them, in `into`.
std::span<const Position> Positions(std::span<const MapPoint> points, std::vector<Position>& into) {
  into.clear();
  std::transform(points.begin(), points.end(), std::back_inserter(into), At);
  return into;
}

// The first of `rows` (in feature order) of feature `number` or a later one.
std::vector<AttributeRow>::const_iterator RowFrom(const std::vector<AttributeRow>& rows, std::size_t number) {
  return std::lower_bound(rows.begin(), rows.end(), number,
                          [](const AttributeRow& row, std::size_t feature) { return row.feature < feature; });
}

// The ends of a contour (of one vertex or more).
Position Front(const ContourStore::Contour& contour) { return At(contour.points.front()); }
Position Back(const ContourStore::Contour& contour) { return At(contour.points.back()); }

bool NearAnEnd(Position at, const ContourStore::Contour& contour, double tolerance) {
  return Within(at, Front(contour), tolerance) || Within(at, Back(contour), tolerance);
}

// Hands every stretch of `points` (two or more) to `take` as a line string.
void ForEachStretch(const Geos& geos, std::span<const Position> points,
                    const std::function<void(const GEOSGeometry*)>& take) {
  for (std::size_t start = 0; start + 1 < points.size(); start += kStretchSegments) {
    const std::size_t end = std::min(start + kStretchSegments, points.size() - 1);
    const Geometry stretch(geos, LineString(geos, points.subspan(start, end - start + 1)));
    take(stretch.get());
  }
}

std::string Place(Position at) {
  return NumberText::Trimmed(static_cast<float>(at.x)) + "," + NumberText::Trimmed(static_cast<float>(at.y));
}

std::string Counted(std::size_t count, const std::string& one, const std::string& many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

// "a contour at 1.5,2": every kind's name begins with a consonant.
std::string KeyText(const FeatureKey& key) {
  const auto inches = [](long thousandths) { return NumberText::Trimmed(static_cast<float>(thousandths) / 1000); };
  return "a " + std::string(KindName(key.kind)) + " at " + inches(key.x_thousandths) + "," + inches(key.y_thousandths);
}

}  // namespace

JobCheck::JobCheck(std::vector<AttributeRow> rows, double end_tolerance)
    : rows_(std::make_shared<const std::vector<AttributeRow>>(std::move(rows))),
      attributes_(rows_),
      tolerance_(end_tolerance) {}

JobCheck::JobCheck(std::vector<AttributeRow> rows, double end_tolerance, const LastingVertices& lasting)
    : JobCheck(std::move(rows), end_tolerance) {
  lasting_ = &lasting;
}

void JobCheck::Add(const JobFeature& feature) {
  WithKindAndVertices(feature, [this](FeatureKind kind, std::span<const MapPoint> points) { Add(kind, points); });
}

void JobCheck::Add(FeatureKind kind, std::span<const MapPoint> points) {
  const FeatureKey key = KeyOf(kind, points.front());
  const FeatureAttributes& attributes = attributes_.Next(key);
  ++features_;
  if (const auto row = RowFrom(*rows_, features_); row != rows_->end() && row->feature == features_) {
    row_keys_.emplace(features_, key);
  }
  if (attributes.withdrawn) return;
  extent_.Add(kind, points);
  if (kind == FeatureKind::kPenPath) ++pen_paths_;
  if (kind != FeatureKind::kContour) return;
  if (!attributes.elevation) without_elevation_.push_back(static_cast<std::uint32_t>(features_));
  KeepContour(points);
}

void JobCheck::KeepContour(std::span<const MapPoint> points) {
  if (lasting_) {
    lasting_contours_.push_back(static_cast<std::uint32_t>(features_));
  } else {
    copies_.Add(features_, points);
  }
}

std::size_t JobCheck::contours() const { return lasting_ ? lasting_contours_.size() : copies_.size(); }

ContourStore::Contour JobCheck::ContourAt(std::size_t contour) const {
  if (!lasting_) return copies_[contour];
  const std::size_t feature = lasting_contours_[contour];
  return {feature, lasting_->Of(feature)};
}

// A tree of at most about this many stretches: GEOS's tree takes some 100
// bytes of each while it is built, and a job of many contours is checked
// in trees of 3 MB at most, one after another, not in one of 26 MB for
// 250,000 contours; a small tree is also asked faster.
constexpr std::size_t kTreeStretches = 1 << 15;

struct JobCheck::Tree {
  explicit Tree(const Geos& geos, std::size_t first) : stretches(geos), first(first), last(first) {}

  // Whether a contour's extent, grown by `margin`, meets what the tree holds.
  bool Meets(const ContourStore::Contour& contour, double margin) const {
    const auto [low_x, high_x] = std::minmax_element(contour.points.begin(), contour.points.end(),
                                                     [](MapPoint a, MapPoint b) { return a.x < b.x; });
    const auto [low_y, high_y] = std::minmax_element(contour.points.begin(), contour.points.end(),
                                                     [](MapPoint a, MapPoint b) { return a.y < b.y; });
    return low_x->x - margin <= max.x && high_x->x + margin >= min.x && low_y->y - margin <= max.y &&
           high_y->y + margin >= min.y;
  }

  StrTree stretches;
  std::size_t first;
  std::size_t last;  // after the tree's last contour
  Position min{std::numeric_limits<double>::max(), std::numeric_limits<double>::max()};
  Position max{std::numeric_limits<double>::lowest(), std::numeric_limits<double>::lowest()};
};

Findings JobCheck::Finish() const {
  const Geos geos;
  std::vector<Crossing> crossings;
  std::vector<bool> joined(2 * contours(), false);
  for (std::size_t first = 0; first < contours();) {
    Tree tree(geos, first);
    InsertStretches(geos, tree);
    AddCrossings(geos, tree, crossings);
    MarkJoinedEnds(geos, tree, joined);
    first = tree.last;
  }
  // In the order of the contours, as a single tree finds them.
  std::stable_sort(crossings.begin(), crossings.end(), [](const Crossing& a, const Crossing& b) {
    return std::tie(a.contour, a.other) < std::tie(b.contour, b.other);
  });
  return {crossings, DanglingEnds(joined), without_elevation_, UnmatchedRows(), contours(), pen_paths_, features_};
}

void JobCheck::InsertStretches(const Geos& geos, Tree& tree) const {
  std::vector<Position> points;
  for (std::size_t inserted = 0; tree.last < contours() && inserted < kTreeStretches; ++tree.last) {
    const std::size_t c = tree.last;
    const std::span<const Position> positions = Positions(ContourAt(c).points, points);
    for (const Position at : positions) {
      tree.min = {std::min(tree.min.x, at.x), std::min(tree.min.y, at.y)};
      tree.max = {std::max(tree.max.x, at.x), std::max(tree.max.y, at.y)};
    }
    if (positions.size() == 1) {
      // Its end, for the dangling ends.
      const Geometry point(geos, GEOSGeom_createPointFromXY_r(geos.handle(), positions[0].x, positions[0].y));
      tree.stretches.Insert(point.get(), c);
      ++inserted;
    }
    ForEachStretch(geos, positions, [&](const GEOSGeometry* stretch) {
      tree.stretches.Insert(stretch, c);
      ++inserted;
    });
  }
}

void JobCheck::AddCrossings(const Geos& geos, Tree& tree, std::vector<Crossing>& crossings) const {
  const auto is_join = [&](Position at, const ContourStore::Contour& a, const ContourStore::Contour& b) {
    return NearAnEnd(at, a, tolerance_) && NearAnEnd(at, b, tolerance_);
  };
  std::vector<std::uint32_t> candidate_of(tree.last - tree.first, std::numeric_limits<std::uint32_t>::max());
  std::vector<std::size_t> candidates;
  std::vector<Position> points;
  std::vector<Position> other_points;
  std::vector<Position> places;
  for (std::size_t c = 0; c + 1 < tree.last; ++c) {
    const ContourStore::Contour contour = ContourAt(c);
    if (contour.points.size() < 2 || !tree.Meets(contour, 0)) continue;
    const Geometry line(geos, LineString(geos, Positions(contour.points, points)));
    candidates.clear();
    ForEachStretch(geos, points, [&](const GEOSGeometry* stretch) {
      for (const std::size_t other : tree.stretches.Query(stretch)) {
        if (other <= c || candidate_of[other - tree.first] == c) continue;
        candidate_of[other - tree.first] = static_cast<std::uint32_t>(c);
        candidates.push_back(other);
      }
    });
    if (candidates.empty()) continue;
    std::sort(candidates.begin(), candidates.end());
    const PreparedGeometry prepared(geos, line.get());
    for (const std::size_t other : candidates) {
      const ContourStore::Contour met = ContourAt(other);
      // A contour of one vertex is in the tree for its end alone.
      if (met.points.size() < 2) continue;
      const Geometry other_line(geos, LineString(geos, Positions(met.points, other_points)));
      if (!prepared.Intersects(other_line.get())) continue;
      const Geometry meeting(geos, GEOSIntersection_r(geos.handle(), line.get(), other_line.get()));
      places.clear();
      AddMeetingPlaces(geos, meeting.get(), places);
      std::sort(places.begin(), places.end(), [](Position a, Position b) { return std::tie(a.x, a.y) < std::tie(b.x, b.y); });
      for (const Position at : places) {
        if (!is_join(at, contour, met)) crossings.push_back({contour.feature, met.feature, at});
      }
    }
  }
}

// An end within the tolerance of another contour's end lies within the
// tolerance of that contour's first or last stretch: the stretches' tree
// finds every contour whose end may be near.
void JobCheck::MarkJoinedEnds(const Geos& geos, Tree& tree, std::vector<bool>& joined) const {
  for (std::size_t c = 0; c < contours(); ++c) {
    const ContourStore::Contour contour = ContourAt(c);
    if (!tree.Meets(contour, tolerance_)) continue;
    const Position ends[] = {Front(contour), Back(contour)};
    for (std::size_t end = 0; end < 2; ++end) {
      if (joined[2 * c + end]) continue;
      const Position at = ends[end];
      const Geometry box(geos, GEOSGeom_createRectangle_r(geos.handle(), at.x - tolerance_, at.y - tolerance_,
                                                            at.x + tolerance_, at.y + tolerance_));
      const std::vector<std::size_t>& near = tree.stretches.Query(box.get());
      joined[2 * c + end] = std::any_of(near.begin(), near.end(), [&](std::size_t other) {
        return other != c && NearAnEnd(at, ContourAt(other), tolerance_);
      });
    }
  }
}

std::vector<DanglingEnd> JobCheck::DanglingEnds(const std::vector<bool>& joined) const {
  const auto at_the_edge = [&](Position at) {
    return at.x - extent_.min()->x <= tolerance_ || extent_.max().x - at.x <= tolerance_ ||
           at.y - extent_.min()->y <= tolerance_ || extent_.max().y - at.y <= tolerance_;
  };
  std::vector<DanglingEnd> dangling;
  for (std::size_t c = 0; c < contours(); ++c) {
    const ContourStore::Contour contour = ContourAt(c);
    // A closed contour's ends meet.
    if (Within(Front(contour), Back(contour), tolerance_)) continue;
    const Position ends[] = {Front(contour), Back(contour)};
    for (std::size_t end = 0; end < 2; ++end) {
      if (!joined[2 * c + end] && !at_the_edge(ends[end])) dangling.push_back({contour.feature, ends[end]});
    }
  }
  return dangling;
}

std::vector<UnmatchedRow> JobCheck::UnmatchedRows() const {
  std::vector<UnmatchedRow> unmatched;
  for (const std::size_t feature : attributes_.Unmatched()) {
    unmatched.push_back({*RowFrom(*rows_, feature), feature <= features_ ? std::optional(row_keys_.at(feature)) : std::nullopt});
  }
  return unmatched;
}

void ForEachFindingsLine(const Findings& findings, const std::string& attributes, double end_tolerance,
                         const std::function<void(const std::string& line)>& line) {
  for (const Crossing& crossing : findings.crossings) {
    line("contour " + std::to_string(crossing.contour) + " crosses contour " + std::to_string(crossing.other) +
         " at " + Place(crossing.at));
  }
  const std::string tolerance = NumberText::Trimmed(static_cast<float>(end_tolerance));
  for (const DanglingEnd& end : findings.dangling_ends) {
    line("contour " + std::to_string(end.contour) + " has a dangling end at " + Place(end.at) +
         ": no other contour's end and no edge of the map within " + tolerance + " inch");
  }
  for (const std::uint32_t contour : findings.without_elevation) {
    line("contour " + std::to_string(contour) + " has no elevation");
  }
  for (const UnmatchedRow& unmatched : findings.unmatched_rows) {
    line(attributes + ": the row of feature " + std::to_string(unmatched.row.feature) + ", " +
         KeyText(unmatched.row.key) + ", matches no feature: " +
         (unmatched.feature ? "feature " + std::to_string(unmatched.row.feature) + " is " + KeyText(*unmatched.feature)
                            : "the job has " + Counted(findings.features, "feature", "features")));
  }
  std::string counts;
  const auto add = [&](std::size_t count, const std::string& one, const std::string& many) {
    if (count > 0) counts += (counts.empty() ? "" : ", ") + Counted(count, one, many);
  };
  add(findings.crossings.size(), "crossing", "crossings");
  add(findings.dangling_ends.size(), "dangling end", "dangling ends");
  add(findings.without_elevation.size(), "contour without an elevation", "contours without an elevation");
  add(findings.unmatched_rows.size(), "row that matches no feature", "rows that match no feature");
  const std::string checked =
      findings.contours == 0 && findings.pen_paths > 0
          ? "no contours checked (a plotter file's pen paths are not told apart into contours)"
          : Counted(findings.contours, "contour", "contours") + " checked";
  const std::string with = attributes.empty() ? ", without an attributes file" : ", with " + attributes;
  line(checked + with + ": " + (counts.empty() ? "nothing to report" : counts));
}

std::string FindingsText(const Findings& findings, const std::string& attributes, double end_tolerance) {
  std::string text;
  ForEachFindingsLine(findings, attributes, end_tolerance, [&text](const std::string& line) {
    text += line;
    text += '\n';
  });
  return text;
}

CheckedJob CheckJob(JobSource& job, std::vector<AttributeRow> rows, const std::string& attributes,
                    double end_tolerance) {
  JobCheck check(std::move(rows), end_tolerance);
  job.Pass([&check](const JobFeature& feature) { check.Add(feature); });
  const Findings findings = check.Finish();
  return {FindingsText(findings, attributes, end_tolerance), findings.empty()};
}

}  // namespace carvelin
