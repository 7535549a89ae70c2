#include "modes/line_digitizing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/mode_test_fixture.h"

namespace carvelin {
namespace {

class LineDigitizingTest : public ModeTest {};

const std::string kSegmentHeader = "                  X1           Y1            X2            Y2 ";

// Points whose map coordinates under the level alignment are known:
// (6000, 1000) stays, (1000, 6000) maps to about (999.9819, 6000) because
// the quarter turn is 1.5708, (2000, 0) to about (2000, 0) and (1000, 0) to
// about (999.9964, 0).
constexpr const char* kTwoSegments =
    "click 6000 1000 1\n"
    "click 1000 6000 0\n"  // button 0 takes a point like 1
    "click 2000 0 1\n"
    "click 5 5 7\n"        // refused; the first endpoint stays
    "click 1000 0 1\n"
    "click 6000 6000 1\n"  // dropped by the button 2 that follows
    "click 0 0 2\n";

struct LanguageCase {
  std::string format;
  std::string file;
};

TEST_F(LineDigitizingTest, SegmentsAreShownAndWrittenInEachLanguage) {
  const LanguageCase cases[] = {
      {"1",
       "line\r\n0 1 0  6  1  .9999819  6 \r\n"
       "line\r\n0 1 0  2 -6.475854E-08  .9999964  6.552227E-12 \r\n"},
      {"2", "PU6000,1000;PD999.9819,6000;PU2000,-6.475854E-05;PD999.9964,6.552227E-09;"},
      {"3", "U 6000,1000 D 999.9819,6000 U 2000,-6.475854E-05 D 999.9964,6.552227E-09 "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    StartOver(kTwoSegments);
    DigitizeLines(Tools(c.format));
    EXPECT_EQ(File(), c.file);
    EXPECT_EQ(Text(),
              ScreenOf(BelowHeader({"", kSegmentHeader,
                        " Line          6000          1000          999.9819      6000 ",
                        "WRONG BUTTON - use 1 or 2", "", kSegmentHeader,
                        " Line          2000         -6.475854E-05                999.9964 ",
                        " 6.552227E-09 "})));
    EXPECT_EQ(Sent(), "B\rB\rB\rB\rB\rB\rB\r");
  }
}

TEST_F(LineDigitizingTest, ButtonTwoAtOnceWritesNothing) {
  Play("click 6000 1000 2\n");
  DigitizeLines(Tools("1"));
  EXPECT_EQ(File(), "");
  EXPECT_EQ(Text(), ScreenOf(BelowHeader()));
}

TEST_F(LineDigitizingTest, ZeroLengthSegmentsAndNegativeCoordinates) {
  // A reference line rising at 45 degrees turns the point level with the
  // origin, two inches right of it, below the tablet's x axis.
  alignment_ = AlignmentOf(1000, 1000, 2000, 2000);
  const LanguageCase cases[] = {
      {"1", "line\r\n0 1 0  2.414214 -.4142136  2.414214 -.4142136 \r\n"},
      {"2", "PU2414.214,-414.2136;PD2414.214,-414.2136;"},
      {"3", "U 2414.214,-414.2136 D 2414.214,-414.2136 "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    StartOver("click 3000 1000 1\nclick 3000 1000 1\nclick 1 1 2\n");
    DigitizeLines(Tools(c.format));
    EXPECT_EQ(File(), c.file);
  }
  EXPECT_EQ(Text(), ScreenOf(BelowHeader({"", kSegmentHeader,
                                          " Line          2414.214     -414.2136      2414.214     -414.2136 "})));
}

TEST_F(LineDigitizingTest, ManySegmentsScrollOnlyTheRowsBelowTheHeader) {
  std::string script;
  for (int i = 0; i < 10; ++i) script += "click 6000 1000 1\nclick 7000 1000 1\n";
  Play(script + "click 0 0 2\n");
  DigitizeLines(Tools("2"));
  // 30 rows went into the 19 of the window: the last six segments show,
  // with the cursor's empty row under them.
  std::vector<std::string> window;
  for (int i = 0; i < 6; ++i) {
    window.insert(window.end(),
                  {"", kSegmentHeader, " Line          6000          1000          7000          1000 "});
  }
  EXPECT_EQ(Text(), ScreenOf(BelowHeader(window)));
  std::string file;
  for (int i = 0; i < 10; ++i) file += "PU6000,1000;PD7000,1000;";
  EXPECT_EQ(File(), file);
}

}  // namespace
}  // namespace carvelin
