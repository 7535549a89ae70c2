#include "checks/job_check.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <span>
#include <tuple>
#include <utility>
#include <variant>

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
    : rows_(rows), attributes_(std::move(rows)), tolerance_(end_tolerance) {}

void JobCheck::Add(const JobFeature& feature) {
  const std::optional<FeatureKey> key = KeyOf(feature);
  const FeatureAttributes& attributes = attributes_.Next(feature);
  if (!key) return;
  keys_.push_back(*key);
  if (attributes.withdrawn) return;
  extent_.Add(feature);
  if (key->kind == FeatureKind::kPenPath) ++pen_paths_;
  if (key->kind != FeatureKind::kContour) return;
  if (!attributes.elevation) without_elevation_.push_back(keys_.size());
  if (std::get<PolyRecord>(feature).points.empty()) return;
  Contour& contour = contours_.emplace_back(Contour{keys_.size(), {}});
  for (const MapPoint& point : std::get<PolyRecord>(feature).points) contour.points.push_back({point.x, point.y});
}

Findings JobCheck::Finish() const {
  return {Crossings(), DanglingEnds(), without_elevation_, UnmatchedRows(), contours_.size(), pen_paths_,
          keys_.size()};
}

std::vector<Crossing> JobCheck::Crossings() const {
  const Geos geos;
  StrTree stretches(geos);
  std::vector<std::unique_ptr<Geometry>> lines(contours_.size());
  for (std::size_t c = 0; c < contours_.size(); ++c) {
    if (contours_[c].points.size() < 2) continue;
    lines[c] = std::make_unique<Geometry>(geos, LineString(geos, contours_[c].points));
    ForEachStretch(geos, contours_[c].points, [&](const GEOSGeometry* stretch) { stretches.Insert(stretch, c); });
  }
  const auto is_join = [&](Position at, const Contour& a, const Contour& b) {
    const auto at_an_end = [&](const Contour& contour) {
      return Within(at, contour.points.front(), tolerance_) || Within(at, contour.points.back(), tolerance_);
    };
    return at_an_end(a) && at_an_end(b);
  };
  std::vector<Crossing> crossings;
  std::vector<std::size_t> candidate_of(contours_.size(), std::numeric_limits<std::size_t>::max());
  std::vector<std::size_t> candidates;
  std::vector<Position> places;
  for (std::size_t c = 0; c < contours_.size(); ++c) {
    if (!lines[c]) continue;
    candidates.clear();
    ForEachStretch(geos, contours_[c].points, [&](const GEOSGeometry* stretch) {
      for (const std::size_t other : stretches.Query(stretch)) {
        if (other <= c || candidate_of[other] == c) continue;
        candidate_of[other] = c;
        candidates.push_back(other);
      }
    });
    std::sort(candidates.begin(), candidates.end());
    const PreparedGeometry prepared(geos, lines[c]->get());
    for (const std::size_t other : candidates) {
      if (!prepared.Intersects(lines[other]->get())) continue;
      const Geometry meeting(geos, GEOSIntersection_r(geos.handle(), lines[c]->get(), lines[other]->get()));
      places.clear();
      AddMeetingPlaces(geos, meeting.get(), places);
      std::sort(places.begin(), places.end(), [](Position a, Position b) { return std::tie(a.x, a.y) < std::tie(b.x, b.y); });
      for (const Position at : places) {
        if (!is_join(at, contours_[c], contours_[other])) {
          crossings.push_back({contours_[c].feature, contours_[other].feature, at});
        }
      }
    }
  }
  return crossings;
}

std::vector<DanglingEnd> JobCheck::DanglingEnds() const {
  const Geos geos;
  StrTree ends(geos);
  const auto end_of = [&](std::size_t end) {
    const std::vector<Position>& points = contours_[end / 2].points;
    return end % 2 == 0 ? points.front() : points.back();
  };
  for (std::size_t end = 0; end < 2 * contours_.size(); ++end) {
    const Position at = end_of(end);
    const Geometry point(geos, GEOSGeom_createPointFromXY_r(geos.handle(), at.x, at.y));
    ends.Insert(point.get(), end);
  }
  const auto at_the_edge = [&](Position at) {
    return at.x - extent_.min()->x <= tolerance_ || extent_.max().x - at.x <= tolerance_ ||
           at.y - extent_.min()->y <= tolerance_ || extent_.max().y - at.y <= tolerance_;
  };
  std::vector<DanglingEnd> dangling;
  for (std::size_t end = 0; end < 2 * contours_.size(); ++end) {
    const std::size_t contour = end / 2;
    const Position at = end_of(end);
    if (Within(at, end_of(end ^ 1), tolerance_) || at_the_edge(at)) continue;
    const Geometry box(geos, GEOSGeom_createRectangle_r(geos.handle(), at.x - tolerance_, at.y - tolerance_,
                                                          at.x + tolerance_, at.y + tolerance_));
    const std::vector<std::size_t>& near = ends.Query(box.get());
    const bool joined = std::any_of(near.begin(), near.end(), [&](std::size_t other) {
      return other / 2 != contour && Within(at, end_of(other), tolerance_);
    });
    if (!joined) dangling.push_back({contours_[contour].feature, at});
  }
  return dangling;
}

std::vector<UnmatchedRow> JobCheck::UnmatchedRows() const {
  std::vector<UnmatchedRow> unmatched;
  for (const std::size_t feature : attributes_.Unmatched()) {
    const auto row = std::lower_bound(rows_.begin(), rows_.end(), feature,
                                      [](const AttributeRow& row, std::size_t number) { return row.feature < number; });
    unmatched.push_back({*row, feature <= keys_.size() ? std::optional(keys_[feature - 1]) : std::nullopt});
  }
  return unmatched;
}

std::string FindingsText(const Findings& findings, const std::string& attributes, double end_tolerance) {
  std::string text;
  for (const Crossing& crossing : findings.crossings) {
    text += "contour " + std::to_string(crossing.contour) + " crosses contour " + std::to_string(crossing.other) +
            " at " + Place(crossing.at) + "\n";
  }
  const std::string tolerance = NumberText::Trimmed(static_cast<float>(end_tolerance));
  for (const DanglingEnd& end : findings.dangling_ends) {
    text += "contour " + std::to_string(end.contour) + " has a dangling end at " + Place(end.at) +
            ": no other contour's end and no edge of the map within " + tolerance + " inch\n";
  }
  for (const std::size_t contour : findings.without_elevation) {
    text += "contour " + std::to_string(contour) + " has no elevation\n";
  }
  for (const UnmatchedRow& unmatched : findings.unmatched_rows) {
    text += attributes + ": the row of feature " + std::to_string(unmatched.row.feature) + ", " +
            KeyText(unmatched.row.key) + ", matches no feature: " +
            (unmatched.feature ? "feature " + std::to_string(unmatched.row.feature) + " is " + KeyText(*unmatched.feature)
                               : "the job has " + Counted(findings.features, "feature", "features")) +
            "\n";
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
  return text + checked + with + ": " + (counts.empty() ? "nothing to report" : counts) + "\n";
}

CheckedJob CheckJob(JobSource& job, std::vector<AttributeRow> rows, const std::string& attributes,
                    double end_tolerance) {
  JobCheck check(std::move(rows), end_tolerance);
  job.Pass([&check](const JobFeature& feature) { check.Add(feature); });
  const Findings findings = check.Finish();
  return {FindingsText(findings, attributes, end_tolerance), findings.empty()};
}

}  // namespace carvelin
