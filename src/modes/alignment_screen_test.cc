#include "geometry/alignment.h"

#include <gtest/gtest.h>

#include <string>

#include "control/trap_test_fixture.h"
#include "platform/fake_platform.h"
#include "tablet/tablet_link.h"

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

std::string Report(int x, int y) {
  return {static_cast<char>(0x81), static_cast<char>(x & 0x7F), static_cast<char>(x >> 7),
          static_cast<char>(y & 0x7F), static_cast<char>(y >> 7)};
}

class AlignmentScreenTest : public TrapTest {
 protected:
  AlignmentScreenTest()
      : port_([this](std::string_view) -> std::string {
          if (clicks_.empty()) return {};
          const auto [x, y] = clicks_.front();
          clicks_.erase(clicks_.begin());
          return Report(x, y);
        }) {}

  std::string Screen() const { return display_.Text(); }

  std::vector<std::pair<int, int>> clicks_;
  ScriptedSerialPort port_;
  TabletLink tablet_{port_, trap_};
};

TEST_F(AlignmentScreenTest, ShowsTheAlignmentTableAndWaitsForEnter) {
  clicks_ = {{1000, 1000}, {2000, 1001}};
  keys_.Answer({"anything"});
  const Alignment alignment = TakeAlignment(display_, keyboard_, tablet_);
  EXPECT_EQ(alignment.x1, 1000);
  EXPECT_EQ(alignment.y2, 1001);
  EXPECT_EQ(Screen(),
            "Digitize the endpoints of a horizontal line on your map:\n"
            "\n"
            "IMPORTANT - Digitize left endpoint first, then right endpoint !\n"
            "Left endpoint MUST BE LOWER LEFT CORNER OF AREA TO BE DIGITIZED!\n"
            "  X1            Y1            X2            Y2             alpha\n"
            " 1000          1000          2000          1001          5.729578E-02 Degrees\n"
            " Return to continue \n"
            "anything\n" +
                std::string(17, '\n'));
  EXPECT_EQ(port_.sent(), "B\rB\r");
}

TEST_F(AlignmentScreenTest, EndpointsNotLeftToRightAreTakenAgain) {
  clicks_ = {{5000, 1000}, {4000, 1000}, {3000, 3000}, {3000, 4000}, {3000, 3000}, {7000, 3000}};
  keys_.Answer({""});
  const Alignment alignment = TakeAlignment(display_, keyboard_, tablet_);
  EXPECT_EQ(alignment.x1, 3000);
  EXPECT_EQ(alignment.x2, 7000);
  EXPECT_EQ(alignment.alpha, 0.0f);
  const std::string instructions =
      "\n"
      "IMPORTANT - Digitize left endpoint first, then right endpoint !\n"
      "Left endpoint MUST BE LOWER LEFT CORNER OF AREA TO BE DIGITIZED!\n";
  EXPECT_EQ(Screen(),
            "Digitize the endpoints of a horizontal line on your map:\n" + instructions +
                instructions + instructions +
                "  X1            Y1            X2            Y2             alpha\n"
                " 3000          3000          7000          3000          0 Degrees\n"
                " Return to continue \n"
                "\n" +
                std::string(11, '\n'));
}

}  // namespace
}  // namespace carvelin
