#pragma once

#include <optional>
#include <span>

#include "geometry/map_point.h"
#include "readers/feature_count.h"
#include "readers/job.h"

namespace carvelin {

// The least and the greatest x and y of the vertices of the features seen,
// in inches.
class FeatureExtent {
 public:
  void Add(const JobFeature& feature);
  // A feature of `kind` with these vertices, as the file has them (a pen
  // path's in plotter units).
  void Add(FeatureKind kind, std::span<const MapPoint> points);

  // Nothing until a feature with a vertex is seen.
  const std::optional<MapPoint>& min() const { return min_; }
  const MapPoint& max() const { return max_; }

 private:
  void Include(MapPoint point);

  std::optional<MapPoint> min_;
  MapPoint max_;
};

}  // namespace carvelin
