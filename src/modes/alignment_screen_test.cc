#include "modes/alignment_screen.h"

#include <gtest/gtest.h>

#include <string>

#include "testing/fake_platform.h"
#include "tablet/tablet_link.h"
#include "testing/trap_test_fixture.h"

namespace carvelin {
namespace {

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
