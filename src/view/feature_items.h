#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "companion/picture.h"
#include "readers/feature_count.h"
#include "readers/job.h"
#include "view/job_geometry.h"

namespace carvelin {

// The page tells the kinds of feature apart (FeatureKind), each with its
// colour.
using FeatureCounts = std::array<std::size_t, kFeatureKinds>;

// The items the page draws a job's features from: one item a feature, its
// shapes in map inches as carvelin-plot draws them. Every well symbol and
// point marker of one drawing (kind and size) draws through one stamp, an
// item of its own that comes before the first feature that uses it, its
// number the symbol's (JobGeometry::Symbol): the page is sent each drawing
// once, and then only where it is placed. The features' items are written
// from the job's geometry only as they are sent (AppendFeatureJson):
//
//   {"kind":"line","shapes":[{"points":[x1,y1,x2,y2]}]}
//   {"stamp":1,"shapes":[{"points":[...],"closed":true,"filled":true},
//                        {"arc":[cx,cy,radius,start,end]}]}
//   {"kind":"well symbol","stamp":1,"at":[x,y]}
//
// FeatureItems keeps what the items need besides the geometry: the
// definition blocks the stamps are drawn through, the features counted by
// kind, and what they cover.
class FeatureItems {
 public:
  FeatureItems();
  // The drawer keeps the object's place.
  FeatureItems(const FeatureItems&) = delete;
  FeatureItems& operator=(const FeatureItems&) = delete;

  // Takes the job's next feature, as the geometry `added` it; the item of
  // the stamp it is the first to use, if it is.
  std::optional<std::string> Add(const JobFeature& feature, JobGeometry::Added added);
  const FeatureCounts& counts() const { return counts_; }
  // What the features so far cover, in map inches, as the page counts it
  // (an arc with its whole circle); nothing before the first.
  const std::optional<Extent>& extent() const { return extent_; }

 private:
  // The stamp of a symbol of `drawing`, a feature of the stamp's drawing
  // placed at the origin.
  std::string Stamp(std::uint32_t number, const JobFeature& drawing);

  std::vector<Shape> shapes_;
  FeatureSink drawer_;
  FeatureCounts counts_{};
  // What each stamp covers about the origin, by its number from 1.
  std::vector<std::optional<Extent>> stamp_extents_;
  std::optional<Extent> extent_;
};

// Appends the item of `feature` as the JSON object the page is sent.
void AppendFeatureJson(std::string& json, const JobGeometry::Feature& feature);

}  // namespace carvelin
