#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "geometry/map_point.h"

namespace carvelin {

// The contours of a large job (or the points of all its features, as the
// view's features service keeps them), each its number in the job and its
// vertices as the job's floats, kept in blocks: a million contours cost
// their vertices' bytes and a few more, and are never copied whole to a
// larger place as they grow.
class ContourStore {
 public:
  struct Contour {
    std::size_t feature;
    std::span<const MapPoint> points;
  };

  void Add(std::size_t feature, std::span<const MapPoint> points);
  void Clear();

  std::size_t size() const { return contours_.size(); }
  Contour operator[](std::size_t contour) const;

 private:
  // Four numbers of 32 bits: a job's file of four billion features would
  // be some hundred gigabytes.
  struct Kept {
    std::uint32_t feature;
    std::uint32_t block;
    std::uint32_t begin;
    std::uint32_t count;
  };

  std::vector<Kept> contours_;
  // Each block is filled to its capacity at most: its vertices never move.
  std::vector<std::vector<MapPoint>> blocks_;
};

}  // namespace carvelin
