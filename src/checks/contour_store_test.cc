#include "checks/contour_store.h"

#include <gtest/gtest.h>

#include <vector>

namespace carvelin {
namespace {

std::vector<MapPoint> Walk(std::size_t vertices, float from) {
  std::vector<MapPoint> points;
  for (std::size_t v = 0; v < vertices; ++v) points.push_back({from + static_cast<float>(v) / 8, from});
  return points;
}

// Contours of a few vertices fill many blocks, one longer than a block
// has one of its own, and none moves as the others come: each is what it
// was given, where it was when it was first read.
TEST(ContourStoreTest, KeepsEveryContourInPlaceAsMoreCome) {
  // Among many of four vertices, some long ones, one of them longer than
  // a block, and some of one and none.
  const std::vector<std::size_t> sizes = {1, 5, 200'000, 3, 0, 70'000, 2};
  ContourStore store;
  std::vector<std::vector<MapPoint>> given;
  std::vector<const MapPoint*> first_read;
  for (std::size_t c = 0; c < 40'000; ++c) {
    given.push_back(Walk(c < sizes.size() ? sizes[c] : 4, static_cast<float>(c)));
    store.Add(c + 1, given.back());
    first_read.push_back(store[c].points.data());
  }
  ASSERT_EQ(store.size(), given.size());
  for (std::size_t c = 0; c < store.size(); ++c) {
    const ContourStore::Contour contour = store[c];
    EXPECT_EQ(contour.feature, c + 1);
    ASSERT_EQ(contour.points.size(), given[c].size()) << c;
    for (std::size_t v = 0; v < given[c].size(); ++v) {
      EXPECT_EQ(contour.points[v].x, given[c][v].x);
      EXPECT_EQ(contour.points[v].y, given[c][v].y);
    }
    if (!given[c].empty()) {
      EXPECT_EQ(contour.points.data(), first_read[c]) << c;
    }
  }
  store.Clear();
  EXPECT_EQ(store.size(), 0u);
}

}  // namespace
}  // namespace carvelin
