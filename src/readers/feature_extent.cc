#include "readers/feature_extent.h"

#include <algorithm>

namespace carvelin {

void FeatureExtent::Add(const JobFeature& feature) {
  WithKindAndVertices(feature, [this](FeatureKind kind, std::span<const MapPoint> points) { Add(kind, points); });
}

void FeatureExtent::Add(FeatureKind kind, std::span<const MapPoint> points) {
  for (const MapPoint& point : points) {
    Include(kind == FeatureKind::kPenPath ? InInches(point) : point);
  }
}

void FeatureExtent::Include(MapPoint point) {
  if (!min_) {
    min_ = point;
    max_ = point;
  }
  min_ = MapPoint{std::min(min_->x, point.x), std::min(min_->y, point.y)};
  max_ = {std::max(max_.x, point.x), std::max(max_.y, point.y)};
}

}  // namespace carvelin
