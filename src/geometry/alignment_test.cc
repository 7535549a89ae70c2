#include "geometry/alignment.h"

#include <gtest/gtest.h>

#include <string>

namespace carvelin {
namespace {

struct TransformCase {
  float x;
  float y;
  float map_x;
  float map_y;
};

TEST(MapTransformTest, TurnsAboutTheOriginWithTheRoundedQuarterTurn) {
  const Alignment level = AlignmentOf(1000, 1000, 9000, 1000);
  ASSERT_EQ(level.alpha, 0.0f);
  const TransformCase cases[] = {
      {1000, 1000, 1000, 1000},      // the origin itself
      {6000, 1000, 6000, 1000},      // level, to the right
      {1000, 6000, 999.98163f, 6000},  // straight above
      {6000, 6000, 5999.982f, 6000.018f},
      {0, 0, -0.0036f, 0.0035f},     // below and to the left
      {2000, 0, 2000, 0},            // below and to the right
      {1000, 0, 999.9964f, 0},       // straight below
      {0, 1000, 0, 999.9927f},       // level, to the left
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
    const MapPoint p = MapTransform(level, c.x, c.y);
    EXPECT_NEAR(p.x, c.map_x, 0.0006f);
    EXPECT_NEAR(p.y, c.map_y, 0.0006f);
  }
}

TEST(MapTransformTest, ATiltedReferenceLineBecomesTheMapsHorizontal) {
  // A line rising at 30 degrees: its right endpoint lands level with the origin.
  const Alignment tilted = AlignmentOf(2000, 3000, 2000 + 8660.254f, 3000 + 5000);
  const MapPoint right = MapTransform(tilted, tilted.x2, tilted.y2);
  EXPECT_NEAR(right.x, 2000 + 10000, 0.5f);
  EXPECT_NEAR(right.y, 3000, 0.5f);
  const MapPoint origin = MapTransform(tilted, 2000, 3000);
  EXPECT_EQ(origin.x, 2000);
  EXPECT_EQ(origin.y, 3000);
}

}  // namespace
}  // namespace carvelin
