#include "readers/feature_extent.h"

#include <algorithm>
#include <type_traits>
#include <variant>

namespace carvelin {

void FeatureExtent::Add(const JobFeature& feature) {
  std::visit(
      [this](const auto& record) {
        using Record = std::decay_t<decltype(record)>;
        if constexpr (std::is_same_v<Record, LineRecord>) {
          Include(record.first);
          Include(record.second);
        } else if constexpr (std::is_same_v<Record, WellSymbolRecord> || std::is_same_v<Record, PointMarkerRecord>) {
          Include(record.at);
        } else if constexpr (std::is_same_v<Record, PolyRecord>) {
          Add(FeatureKind::kContour, record.points);
        } else if constexpr (std::is_same_v<Record, PenPath>) {
          Add(FeatureKind::kPenPath, record);
        }
      },
      feature);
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
