#include "checks/contour_store.h"

#include <algorithm>

namespace carvelin {
namespace {

constexpr std::size_t kBlockPoints = 1 << 16;

}  // namespace

void ContourStore::Add(std::size_t feature, std::span<const MapPoint> points) {
  if (blocks_.empty() || blocks_.back().capacity() - blocks_.back().size() < points.size()) {
    blocks_.emplace_back().reserve(std::max(kBlockPoints, points.size()));
  }
  std::vector<MapPoint>& block = blocks_.back();
  contours_.push_back({static_cast<std::uint32_t>(feature), static_cast<std::uint32_t>(blocks_.size() - 1),
                       static_cast<std::uint32_t>(block.size()), static_cast<std::uint32_t>(points.size())});
  block.insert(block.end(), points.begin(), points.end());
}

void ContourStore::Clear() {
  contours_.clear();
  blocks_.clear();
}

ContourStore::Contour ContourStore::operator[](std::size_t contour) const {
  const Kept& kept = contours_[contour];
  return {kept.feature, std::span<const MapPoint>(blocks_[kept.block]).subspan(kept.begin, kept.count)};
}

}  // namespace carvelin
