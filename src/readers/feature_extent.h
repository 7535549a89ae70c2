#pragma once

#include <optional>
#include <vector>

#include "geometry/map_point.h"
#include "readers/job.h"

namespace carvelin {

// The least and the greatest x and y of the vertices of the features seen,
// in inches.
class FeatureExtent {
 public:
  void Add(const JobFeature& feature);

  // Nothing until a feature with a vertex is seen.
  const std::optional<MapPoint>& min() const { return min_; }
  const MapPoint& max() const { return max_; }

 private:
  void Include(const std::vector<MapPoint>& points);

  std::optional<MapPoint> min_;
  MapPoint max_;
};

}  // namespace carvelin
